/*
 * Helpers that several features share: Markdown escaping and picture links, names for cached scene
 * pictures, field trimming and number reading, headings and comments, short previews of dialogue
 * text, and the scene drawn for one held line. DrawLineScene ties most of them together. It walks
 * back to the nearest background line and checks that line and the line's own dialogue with the
 * game's checker. It then writes a summary in words and lists the identities of the files the
 * scene reads. Finally it asks the scene services for the picture under the name SceneKey builds
 * from the commands and those identities. Table lookups that throw are caught where a fallback
 * exists and give an empty or numeric text instead.
 */
#include "app/lsp/FeatureSupport.h"

#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/Positions.h"
#include "app/lsp/Uri.h"
#include "app/scene/Commands.h"
#include "formats/D2m.h"
#include "platform/Text.h"
#include "app/scene/ScriptReader.h"
#include "formats/Dtx.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// FNV-1a over the bytes: XOR each byte in, then multiply. The caller's starting hash acts as a
// seed, so two seeds give two independent 64-bit hashes of one text.
uint64_t Fnv1a(std::string_view bytes, uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

std::string MarkdownEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        // Every Markdown special character gets a backslash. A line break becomes a space instead,
        // so the text stays on one line of a hover or list.
        if (std::string_view("\\`*_[]<>").find(c) != std::string_view::npos) escaped += '\\';
        if (c == '\n' || c == '\r') {
            escaped += ' ';
            continue;
        }
        escaped += c;
    }
    return escaped;
}

std::string PictureMarkdown(const std::string& alt, const std::string& path)
{
    // One file URI serves both as the image source and as the link target; only the path shown as
    // the link's text is escaped.
    const std::string uri = FileUriOf(path);
    return "![" + alt + "](" + uri + ")\n\n[" + MarkdownEscaped(path) + "](" + uri + ")";
}

std::string SceneKey(const std::string& background, const std::string& dialogue, const std::string& files)
{
    // The newlines keep the three parts apart, so text moving from the background command into the
    // dialogue command changes the key, as long as the parts hold no line breaks.
    const std::string all = background + '\n' + dialogue + '\n' + files;
    // Two 64-bit hashes with different seeds, 16 hex digits each, make a 32-character name.
    return Format("%016llx%016llx", static_cast<unsigned long long>(Fnv1a(all, 0xCBF29CE484222325ull)),
                  static_cast<unsigned long long>(Fnv1a(all, 0x84222325CBF29CE4ull)));
}

std::string Trimmed(std::string_view text)
{
    return std::string(TrimScriptBlanks(text));
}

std::optional<int32_t> NumberOf(std::string_view text)
{
    int32_t value = 0;
    // Blanks around the number are allowed: " 12 " gives 12, while "12a" or an empty field gives
    // nullopt.
    if (!TryStrToInt(TrimScriptBlanks(text), value)) return std::nullopt;
    return value;
}

std::optional<std::string> HeadingOf(std::string_view line)
{
    line = TrimScriptBlanks(line);
    constexpr std::string_view kWide = "＃";
    // The full-width mark is several bytes in UTF-8, so it is compared as a prefix; a single ASCII
    // '#' is checked only when that prefix is absent.
    if (line.substr(0, kWide.size()) == kWide) line.remove_prefix(kWide.size());
    else if (!line.empty() && line.front() == '#') line.remove_prefix(1);
    else return std::nullopt;
    // The ideographic space is a blank to a Japanese writer too.
    constexpr std::string_view kIdeographicSpace = "\u3000";
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        const std::string_view before = line;
        line = TrimScriptBlanks(line);
        if (line.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) line.remove_prefix(kIdeographicSpace.size());
        if (line.size() >= kIdeographicSpace.size() && line.substr(line.size() - kIdeographicSpace.size()) == kIdeographicSpace)
            line.remove_suffix(kIdeographicSpace.size());
        // The view only ever shrinks, so an unchanged length means the pass removed nothing.
        trimmed = line.size() != before.size();
    }
    return std::string(line);
}

bool IsComment(std::string_view line)
{
    line = TrimScriptBlanks(line);
    // Blanks before the ';' are allowed; a line that is empty after trimming is not a comment.
    return !line.empty() && line.front() == ';';
}

std::string TextStart(std::string_view text, size_t characters)
{
    std::string shown;
    size_t count = 0;
    size_t at = 0;
    // Counts characters, not bytes, stepping by each UTF-8 sequence's length so a multibyte
    // character is never split.
    for (; at < text.size() && count < characters; ++count) {
        const size_t length = Utf8CharacterLength(text, at);
        // Each CR and each LF becomes its own space and counts as a character. With a limit of 3,
        // "ab\ncd" gives "ab " followed by "…".
        shown += text[at] == '\r' || text[at] == '\n' ? std::string(" ") : std::string(text.substr(at, length));
        at += length;
    }
    // The ellipsis is added only when text was left out.
    if (at < text.size()) shown += "…";
    return shown;
}

namespace {

std::string CommandOf(const DocumentSnapshot& document, size_t line)
{
    const LineFields fields = FieldsOf(document.Line(line));
    return document.Line(line).substr(fields.commandBegin, fields.commandEnd - fields.commandBegin);
}

}  // namespace

ScriptJumpScene SceneOfLine(const DocumentSnapshot& document, size_t line)
{
    ScriptJumpScene scene;
    for (size_t i = line + 1; i-- > 0;)
        if (document.Kind(i) == ScriptLineKind::Background) {
            scene.background = CommandOf(document, i);
            break;
        }
    if (document.Kind(line) == ScriptLineKind::Dialogue) scene.dialogue = CommandOf(document, line);
    // True only when the buffer has no edits over the file it came from.
    scene.saved = !document.Script().Modified();
    return scene;
}

std::string NpcArchive(Scenario& scenario, int32_t id)
{
    // A missing table, a bad row or an unparsable number all give an empty name, the same as an
    // NPC id that is not listed.
    try {
        const StringList& table = scenario.NpcDefs();
        const int32_t index = table.IndexOfName(std::to_string(id));
        if (index < 0) return {};
        // The first field of an NPC's row is the number of its portrait archive.
        return ArchiveFileName(StrToInt(SplitNpcFields(table.ValueFromIndex(index)).Strings(0)));
    } catch (const std::exception&) {
        return {};
    }
}

std::string MapDetail(ServerGame& game, const std::string& file)
{
    const auto size = game.MapSize(file);
    return size ? Format("%s, %d×%d cells", file.c_str(), size->first, size->second) : file;
}

const std::string* ListedMap(ServerGame& game, int32_t number)
{
    for (const std::string& file : game.MapFiles())
        if (IsMapNumbered(file, number)) return &file;
    return nullptr;
}

DrawnScene DrawLineScene(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services)
{
    DrawnScene scene;
    const LineFields fields = FieldsOf(script.Line(line));
    std::optional<size_t> backgroundLine;
    // Works on the OpenScript's own lines with FieldsOf, finding the nearest background at or
    // above the line, the line included.
    for (size_t i = line + 1; i-- > 0;)
        if (FieldsOf(script.Line(i)).kind == ScriptLineKind::Background) {
            backgroundLine = i;
            break;
        }
    ScriptChecker& checker = game.Checker();
    std::optional<LineCheck> background, dialogue;
    // Each line is checked only when it exists, so a dialogue line with no background above it is
    // still checked and drawn.
    if (backgroundLine) background = CheckHeldLine(checker, script.Line(*backgroundLine), *backgroundLine, script.Encoding());
    if (fields.kind == ScriptLineKind::Dialogue) dialogue = CheckHeldLine(checker, script.Line(line), line, script.Encoding());

    std::string what, files;
    std::string bgCommand, dialogueCommand;
    const MapStepInput* map = nullptr;
    if (background && background->background) {
        const MapStepInput& input = background->background->input;
        map = &input;
        // The command is rebuilt from the checked values rather than copied from the text, so two
        // spellings of the same background give the same scene key.
        bgCommand = BackgroundCommand(MapNumberOf(input.mapItemText), input.viewX, input.viewY);
        what = Format("Map %d (%s, %d×%d cells), view %d,%d", MapNumberOf(input.mapItemText), input.mapItemText.c_str(),
                      input.map->Width, input.map->Height, input.viewX, input.viewY);
        // Each file read adds a "path=identity" line, so the key changes when a map's file does,
        // even if the script does not.
        files += "map/" + LowerAscii(input.mapItemText) + "=" + game.IdentityOf("map/" + input.mapItemText) + "\n";
    } else {
        what = "No background";
    }
    const DialogueStepInput* step = nullptr;
    if (dialogue && dialogue->dialogue) {
        step = &*dialogue->dialogue;
        const CharacterEntry& entry = CharacterAt(step->charaIndex);
        const DialogueCommandArgs args = ParseDialogueCommand(Trimmed(script.Line(line)));
        dialogueCommand = DialogueCommand(args.charaNumber, args.imageNumber, args.name, args.text);
        std::string archive;
        if (entry.IsNpc()) {
            std::string npc = std::to_string(args.imageNumber);
            try {
                // Looks up the NPC's listed name; if the lookup throws, the image number stays as
                // the text.
                npc = game.GetScenario().NpcItem(game.GetScenario().NpcDefs().IndexOfName(npc)).text;
            } catch (const std::exception&) {
            }
            what += Format(" · %s: %s", entry.item, npc.c_str());
            archive = NpcArchive(game.GetScenario(), args.imageNumber);
        } else {
            what += Format(" · %s, portrait %d", entry.item, args.imageNumber);
            archive = ArchiveFileName(entry.archiveNumber);
        }
        scene.dialogue = args;
        // The text is laid out only when the game has a measurer and there is text; the result is
        // kept in scene.fit for hover.
        if (game.Measure() && !args.text.empty()) {
            const TextFit& fit = *(scene.fit = game.Measure()(args.text));
            // The text fits only when no line is cut off at the bottom, none is hidden and none is
            // cut at the right.
            what += fit.cutOff == 0 && fit.notShown == 0 && fit.cutAtRight.empty()
                ? Format(" · the text fits (%d line%s)", fit.lines, fit.lines == 1 ? "" : "s")
                : Format(" · the text does not fit: %d lines", fit.lines);
        }
        files += "tex/" + LowerAscii(archive) + "=" + game.IdentityOf("tex/" + archive) + "\n";
        // The dialogue window's frame is drawn with every dialogue, so its identity always joins
        // the key.
        files += std::string("tex/") + kDialogueFrameArchive + "=" + game.IdentityOf(std::string("tex/") + kDialogueFrameArchive);
    }
    scene.what = what;
    // A line with neither a background nor a dialogue is still drawn, under the key of two empty
    // commands.
    scene.picture = services.ScenePicture(SceneKey(bgCommand, dialogueCommand, files), map, step, game.GetScenario());
    return scene;
}

}  // namespace pellomir
