/*
 * Writes the storyboard's HTML contact sheet as a stream. The constructor opens the pending file
 * and writes the fixed head. Each call to AddScene, AddFailure or AddSkipped appends one card to
 * the grid as the run reaches that line. Finish appends the summary header, closes the stream and
 * commits the file, so it must come last. Write keeps only the first errno, so a write failure
 * surfaces once, from Finish. The failed and warned line numbers gathered by the Add calls are
 * what Finish links from the summary.
 */
#include "app/cli/ContactSheet.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>

#include "app/scene/ControlPictures.h"
#include "platform/Error.h"
#include "platform/FileError.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace pellomir {

namespace {

// The summary links this many failed lines; the rest are found by scrolling.
constexpr size_t kLinkedFailures = 40;
// A command or message longer than this shows its beginning; the script has the rest.
constexpr size_t kShownBytes = 2000;

// The summary is written last but shown first (flex order), so the sheet can be written in one
// pass while the counts are not yet known.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%s</title>
<style>
:root { color-scheme: light; --ink: #1d1f24; --muted: #6a6f7a; --line: #d9dbe0; --bad: #b3261e; }
* { box-sizing: border-box; }
body { margin: 0; display: flex; flex-direction: column; background: #eef0f3; color: var(--ink);
       font: 15px/1.45 system-ui, "Noto Sans CJK JP", "IPAGothic", sans-serif; }
.summary { order: -1; padding: 14px 20px; background: #fff; border-bottom: 1px solid var(--line); }
.summary h1 { margin: 0 0 4px; font-size: 18px; font-weight: 600; overflow-wrap: anywhere; }
.counts { display: flex; flex-wrap: wrap; gap: 6px 18px; color: var(--muted); }
.counts b { color: var(--ink); }
.counts .bad b, .jump a { color: var(--bad); }
.jump { margin-top: 6px; }
.jump a { margin-right: 8px; font-variant-numeric: tabular-nums; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(380px, 1fr)); gap: 16px;
       padding: 16px 20px 40px; }
article { background: #fff; border: 1px solid var(--line); border-radius: 6px; overflow: hidden;
          scroll-margin-top: 12px; min-width: 0; overflow-wrap: anywhere; }
article > header { display: flex; align-items: baseline; gap: 10px; padding: 6px 10px;
                   border-bottom: 1px solid var(--line); }
.line { font-weight: 700; font-variant-numeric: tabular-nums; color: var(--ink); text-decoration: none; }
.kind { font-size: 12px; text-transform: uppercase; letter-spacing: .05em; color: var(--muted); }
article img { display: block; width: 100%%; height: auto; aspect-ratio: 800 / 480; background: #000; }
.say { margin: 8px 10px 4px; }
.say .who { font-weight: 700; margin-right: .5em; }
.cmd { margin: 4px 10px; font: 12.5px/1.4 ui-monospace, "IPAGothic Mono", monospace; color: #38404d;
       white-space: pre-wrap; overflow-wrap: anywhere; }
.cmd .ref { color: var(--muted); }
.cmd .as { color: var(--muted); }
.note { margin: 4px 10px; font-size: 12.5px; color: var(--muted); }
.cmd:last-child, .note:last-child, .message:last-child { margin-bottom: 10px; }
article.failed { align-self: start; border: 2px solid var(--bad); background: #fff6f5; }
article.failed .kind { color: var(--bad); font-weight: 700; }
.message { margin: 6px 10px; color: var(--bad); font-weight: 600; overflow-wrap: anywhere; white-space: pre-wrap; }
.warning { margin: 4px 10px; font-size: 12.5px; color: #7a4a00; overflow-wrap: anywhere; white-space: pre-wrap; }
.warning b { margin-right: .4em; }
.warning:last-child { margin-bottom: 10px; }
article.warned { align-self: start; border: 2px solid #c98a1b; background: #fffaf0; }
article.warned .kind, .counts .warn b, .jump.warn a { color: #7a4a00; }
</style>
</head>
<body>
<main>
)";

// The label "L12" is both a card's id and its link text, so LineLink's "#L12" lands on that card.
std::string LineLabel(int64_t line)
{
    return Format("L%" PRId64, line);
}

std::string LineLink(int64_t line)
{
    return Format("<a href=\"#L%" PRId64 "\">L%" PRId64 "</a>", line, line);
}

// The text is cut before it is escaped, so the byte limit counts the script's own bytes and not
// the entities that escaping adds.
std::string ShownText(const std::string& text)
{
    return EscapeHtml(Shortened(text, kShownBytes));
}

// The written command, and the editor's form of it when that reads differently.
std::string CommandHtml(const SheetCommand& command, const char* cssClass, bool withLine)
{
    // Callers pass only the literals "dialogue" and "background" here, so the class goes into the
    // markup unescaped.
    std::string html = Format("<p class=\"cmd %s\">", cssClass);
    // The line of a background that a dialogue used has no entry of its own to link to.
    if (withLine) html += "<span class=\"ref\">" + LineLabel(command.line) + "</span> ";
    html += "<span class=\"written\">" + ShownText(command.written) + "</span>";
    // The rebuilt form is shown only when it exists and differs from the written line; an empty
    // rebuilt string shows nothing extra.
    if (!command.rebuilt.empty() && command.rebuilt != command.written)
        html += "\n<span class=\"as\">editor: " + ShownText(command.rebuilt) + "</span>";
    return html + "</p>\n";
}

// The dialogue as a reader takes it in: the speaker, then the text with its line breaks.
std::string SpeechHtml(const std::string& speaker, const std::string& speech)
{
    // The speech is cut first, so the limit covers the whole speech rather than each of its lines.
    const std::string shown = Shortened(speech, kShownBytes);
    std::string lines;
    size_t start = 0;
    // Each piece between CR LF pairs is escaped on its own and ends in <br>; for example, "a\r\nb"
    // gives "a<br>b".
    for (size_t end = shown.find("\r\n"); end != std::string::npos; end = shown.find("\r\n", start)) {
        lines += EscapeHtml(shown.substr(start, end - start)) + "<br>";
        start = end + 2;
    }
    // This adds what follows the last CR LF, or the whole text when there is none.
    lines += EscapeHtml(shown.substr(start));
    return "<p class=\"say\"><span class=\"who\">" + ShownText(speaker) + "</span>" + lines + "</p>\n";
}

// The checker's warnings on a card's line.
std::string WarningsHtml(const std::vector<std::string>& warnings)
{
    std::string html;
    for (const std::string& warning : warnings)
        html += "<p class=\"warning\"><b>warning</b>" + ShownText(warning) + "</p>\n";
    return html;
}

}  // namespace

std::string EscapeHtml(const std::string& text)
{
    // Control characters become their visible forms first, and those forms are escaped with the
    // rest. The reserve allows an eighth more for the entities.
    const std::string shown = ShowControlCharacters(text);
    std::string out;
    out.reserve(shown.size() + shown.size() / 8);
    for (const char c : shown) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Shortened(const std::string& text, size_t maxBytes)
{
    // A text within the limit comes back whole, with no "…".
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "…";
}

ContactSheet::ContactSheet(std::string path, const std::string& script) : file_(std::move(path))
{
    // Through a copy of the temporary file's own descriptor: the file is never opened by name.
    const int fd = ::dup(file_.Descriptor());
    // The stream owns the duplicate, so closing it leaves the descriptor held by file_ to
    // PendingFile.
    if (fd >= 0) out_.reset(::fdopen(fd, "wb"));
    if (!out_) {
        // errno is saved before close, which could overwrite it.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw CannotWrite(file_.Path(), error);
    }
    // The title shows only what follows the folder part that ExtractFilePath returns; the summary
    // heading uses the path as given.
    const std::string name = script.substr(ExtractFilePath(script).size());
    // kHead is a Format string, which is why its CSS writes a percent sign as %%.
    Write(Format(kHead, EscapeHtml("Storyboard: " + name).c_str()));
}

ContactSheet::~ContactSheet() = default;

void ContactSheet::Write(const std::string& html)
{
    // A failed write shows at Finish, with the reason of the first one.
    if (std::fwrite(html.data(), 1, html.size(), out_.get()) != html.size() && writeError_ == 0)
        writeError_ = errno != 0 ? errno : EIO;
}

void ContactSheet::AddScene(const SheetScene& scene)
{
    const std::string label = LineLabel(scene.line);
    std::string html =
        Format("<article class=\"scene\" id=\"%s\" data-line=\"%" PRId64 "\">\n", label.c_str(), scene.line);
    html += "<header><a class=\"line\" href=\"#" + label + "\">" + label + "</a><span class=\"kind\">"
        + (scene.hasDialogue ? "dialogue" : "background") + "</span></header>\n";
    // The file name is escaped because it appears in two attributes.
    const std::string picture = EscapeHtml(scene.picture);
    html += "<a href=\"" + picture + "\"><img src=\"" + picture
        + "\" width=\"800\" height=\"480\" loading=\"lazy\" alt=\"scene of " + label + "\"></a>\n";
    if (scene.hasDialogue) {
        html += SpeechHtml(scene.speaker, scene.speech);
        html += CommandHtml(scene.dialogue, "dialogue", false);
    }
    // Three cases apply. A drawn background gets its command. A background line that failed gets a
    // link to that failed card. Without either, the card notes that no background has been set
    // yet.
    if (scene.hasBackground) html += CommandHtml(scene.background, "background", scene.hasDialogue);
    else if (scene.failedBackgroundLine > 0)
        html += "<p class=\"note\">no background: " + LineLink(scene.failedBackgroundLine) + " failed</p>\n";
    else html += "<p class=\"note\">no background yet</p>\n";
    // This notes the line for the summary's jump list whenever the card has warnings.
    NoteWarnings(scene.line, scene.warnings);
    Write(html + WarningsHtml(scene.warnings) + "</article>\n");
}

void ContactSheet::AddFailure(int64_t line, const std::string& text, const std::string& message,
                              const std::vector<std::string>& warnings)
{
    NoteWarnings(line, warnings);
    // Only the first 40 failed lines are kept for linking; Finish works out how many more there
    // are from summary.failed.
    if (failedLines_.size() < kLinkedFailures) failedLines_.push_back(line);
    const std::string label = LineLabel(line);
    Write(Format("<article class=\"failed\" id=\"%s\" data-line=\"%" PRId64 "\">\n", label.c_str(), line)
          + "<header><a class=\"line\" href=\"#" + label + "\">" + label
          + "</a><span class=\"kind\">failed</span></header>\n<p class=\"message\">" + ShownText(message)
          + "</p>\n<p class=\"cmd\">" + ShownText(text) + "</p>\n" + WarningsHtml(warnings) + "</article>\n");
}

void ContactSheet::AddSkipped(int64_t line, const std::string& text, const std::vector<std::string>& warnings)
{
    NoteWarnings(line, warnings);
    const std::string label = LineLabel(line);
    // A skipped card uses the warned style and puts its warnings above the command text.
    Write(Format("<article class=\"warned\" id=\"%s\" data-line=\"%" PRId64 "\">\n", label.c_str(), line)
          + "<header><a class=\"line\" href=\"#" + label + "\">" + label
          + "</a><span class=\"kind\">skipped</span></header>\n" + WarningsHtml(warnings) + "<p class=\"cmd\">"
          + ShownText(text) + "</p>\n</article>\n");
}

void ContactSheet::NoteWarnings(int64_t line, const std::vector<std::string>& warnings)
{
    // After 40 warned lines, later ones still get cards but no link from the summary.
    if (!warnings.empty() && warnedLines_.size() < kLinkedFailures) warnedLines_.push_back(line);
}

void ContactSheet::Finish(const SheetSummary& summary)
{
    std::string html =
        "</main>\n<header class=\"summary\">\n<h1>" + EscapeHtml("Storyboard: " + summary.script) + "</h1>\n";
    // This bolds the part of Counted's text before its first space, the number, and leaves the
    // rest plain.
    const auto count = [](int64_t n, const char* noun) {
        const std::string text = Counted(n, noun);
        const size_t space = text.find(' ');
        return "<b>" + text.substr(0, space) + "</b>" + text.substr(space);
    };
    // The failed count gets the "bad" class only when it is above zero, and the warnings span
    // appears only when there are warnings.
    html += "<div class=\"counts\"><span>" + count(summary.scenes, "scene") + "</span><span>"
        + count(summary.skipped, "skipped line") + "</span><span" + (summary.failed > 0 ? " class=\"bad\"" : "") + ">"
        + count(summary.failed, "failed line") + "</span>"
        + (summary.warnings > 0 ? "<span class=\"warn\">" + count(summary.warnings, "warning") + "</span>" : "")
        + "<span>" + EscapeHtml(summary.encoding) + "</span>"
        + Format("<span>%.1f s</span></div>\n", summary.seconds);
    if (!failedLines_.empty()) {
        html += "<div class=\"jump\">Failed: ";
        for (const int64_t line : failedLines_) html += LineLink(line);
        // Example: 45 failed lines give 40 links followed by "and 5 more"; the warnings list has
        // no such tail.
        if (summary.failed > static_cast<int64_t>(failedLines_.size()))
            html += Format("and %" PRId64 " more", summary.failed - static_cast<int64_t>(failedLines_.size()));
        html += "</div>\n";
    }
    if (!warnedLines_.empty()) {
        html += "<div class=\"jump warn\">Warnings: ";
        for (const int64_t line : warnedLines_) html += LineLink(line);
        html += "</div>\n";
    }
    Write(html + "</header>\n</body>\n</html>\n");
    // release() keeps the Closer from closing the stream a second time. fclose flushes buffered
    // output, so its failure counts as a write error.
    const bool closed = std::fclose(out_.release()) == 0;
    if (!closed && writeError_ == 0) writeError_ = errno;
    // Throwing before Commit leaves the sheet unfinished, for the destructor to remove.
    if (writeError_ != 0) throw CannotWrite(file_.Path(), writeError_);
    file_.Commit(false);
}

}  // namespace pellomir
