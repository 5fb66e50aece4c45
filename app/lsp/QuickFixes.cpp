#include "app/lsp/QuickFixes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "app/lsp/ProtocolValues.h"
#include "app/lsp/ScriptLineParts.h"
#include "app/scene/Commands.h"
#include "formats/Dtx.h"
#include "platform/Cp932.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kLineBreak = "</n>";

// The code point of the UTF-8 character at line[at] (its length in `length`), or -1.
int32_t CodePointAt(std::string_view line, size_t at, size_t& length)
{
    length = Utf8CharacterLength(line, at);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(line[at + i]) & 0x3F; };
    const auto lead = static_cast<uint8_t>(line[at]);
    if (length == 1) return lead < 0x80 ? lead : -1;
    if (length == 2) return ((lead & 0x1F) << 6) | byte(1);
    if (length == 3) return ((lead & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    return ((lead & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
}

// An edit of bytes [begin, end) of line `line` into `text`, as one code action.
struct Fix {
    std::string title;
    size_t line = 0;
    size_t begin = 0, end = 0;
    std::string text;
    bool preferred = false;
};

Json ActionOf(const Fix& fix, const DocumentSnapshot& document)
{
    Json attached = Json::array();
    for (const PlacedDiagnostic& d : document.DiagnosticsOf(fix.line)) {
        // The diagnostics whose range the edit touches on its line are the ones it answers.
        const size_t begin = d.beginLine == fix.line ? d.begin : 0;
        const size_t end = d.endLine == fix.line ? d.end : SIZE_MAX;
        if (end < fix.begin || begin > fix.end) continue;
        attached.push_back(document.DiagnosticJson(d));
    }
    Json edit = {{"range", document.RangeJson(fix.line, fix.begin, fix.end)}, {"newText", fix.text}};
    Json action = {{"title", fix.title},
                   {"kind", "quickfix"},
                   {"diagnostics", std::move(attached)},
                   {"edit", {{"changes", {{document.Uri(), Json::array({std::move(edit)})}}}}}};
    if (fix.preferred) action["isPreferred"] = true;
    return action;
}

void AddCommandFix(std::vector<Fix>& fixes, size_t index, std::string_view line)
{
    const std::optional<std::string> command = LineAsCommand(line);
    if (!command) return;
    const LineFields fields = FieldsOf(line);
    fixes.push_back({Format("Change to %s", command->c_str()), index, fields.commandBegin, fields.commandEnd, *command,
                     true});
}

void AddStandInFixes(std::vector<Fix>& fixes, size_t index, std::string_view line)
{
    for (size_t at = 0, length = 0; at < line.size(); at += length) {
        length = Utf8CharacterLength(line, at);
        if (static_cast<uint8_t>(line[at]) < 0x80) continue;
        const std::string character(line.substr(at, length));
        if (FirstCharacterOutsideCp932(character).empty()) continue;
        const std::vector<std::string> standIns = Cp932StandIns(character);
        for (const std::string& standIn : standIns)
            fixes.push_back({Format("Replace %s with %s", character.c_str(), standIn.c_str()), index, at, at + length,
                             standIn, standIns.size() == 1});
    }
}

// Whether a dialogue's text field is put in quotes, as the command reads it: only a text with a
// space inside was quoted.
bool IsQuotedText(std::string_view field)
{
    return field.size() >= 2 && field.front() == '"' && field.back() == '"'
        && field.substr(1, field.size() - 2).find(' ') != std::string_view::npos;
}

// Where each line the window lays out starts in the held line's text [textBegin, textEnd) (its
// quotes left out): the laid-out lines of a paragraph follow each other, and a "</n>" stands
// between paragraphs. nullopt when the lines are not found so.
std::optional<std::vector<size_t>> LineStarts(std::string_view line, size_t textBegin, size_t textEnd,
                                              const TextFit& fit)
{
    std::vector<size_t> starts;
    size_t at = textBegin;
    for (const std::string& laid : fit.lineTexts) {
        std::string_view rest = line.substr(at, textEnd - at);
        if (!starts.empty() && rest.substr(0, kLineBreak.size()) == kLineBreak) {
            at += kLineBreak.size();
            rest.remove_prefix(kLineBreak.size());
        }
        if (rest.substr(0, laid.size()) != laid) return std::nullopt;
        starts.push_back(at);
        at += laid.size();
    }
    return starts;
}

void AddTextFixes(std::vector<Fix>& fixes, size_t index, std::string_view line, ServerGame& game)
{
    if (!game.Measure()) return;
    const LineFields fields = FieldsOf(line);
    if (fields.kind != ScriptLineKind::Dialogue || fields.begin.size() < 4) return;
    DialogueCommandArgs args;
    try {
        args = ParseDialogueCommand(std::string(line.substr(fields.commandBegin, fields.commandEnd - fields.commandBegin)));
    } catch (const std::exception&) {
        return;
    }
    if (args.text.empty()) return;
    const TextFit fit = game.Measure()(args.text);
    if (fit.lineTexts.size() != static_cast<size_t>(fit.lines) || fit.fittingBytes.size() != fit.lineTexts.size()) return;
    // The field as it stands after the third comma; a quoted text without its quotes.
    size_t textBegin = fields.begin[3], textEnd = fields.commandEnd;
    const bool quoted = IsQuotedText(line.substr(textBegin, textEnd - textBegin));
    if (quoted) {
        ++textBegin;
        --textEnd;
    }
    const auto starts = LineStarts(line, textBegin, textEnd, fit);
    if (!starts) return;
    for (const int number : fit.cutAtRight) {
        const size_t i = static_cast<size_t>(number) - 1;
        if (fit.fittingBytes[i] == 0 || fit.fittingBytes[i] >= fit.lineTexts[i].size()) continue;
        const size_t at = (*starts)[i] + fit.fittingBytes[i];
        fixes.push_back({Format("Break line %d where the window's edge cuts it (</n>)", number), index, at, at,
                         std::string(kLineBreak), true});
    }
    const int whole = fit.lines - fit.cutOff - fit.notShown;
    if (whole > 0 && whole < fit.lines) {
        // The lines the window does not show whole go to a dialogue line of their own, below,
        // with the same speaker; a "</n>" between the two parts goes.
        const size_t restBegin = (*starts)[static_cast<size_t>(whole)];
        size_t split = restBegin;
        if (split >= textBegin + kLineBreak.size() && line.substr(split - kLineBreak.size(), kLineBreak.size()) == kLineBreak)
            split -= kLineBreak.size();
        const std::string rest(line.substr(restBegin, textEnd - restBegin));
        const std::string indent(line.substr(0, fields.commandBegin));
        const std::string speaker(line.substr(fields.commandBegin, fields.begin[3] - fields.commandBegin));
        const bool quoteRest = rest.find(' ') != std::string::npos;
        const std::string next = indent + speaker + (quoteRest ? "\"" + rest + "\"" : rest);
        // The first part keeps its quotes only while it holds a space.
        std::string first(line.substr(textBegin, split - textBegin));
        if (quoted) first = first.find(' ') != std::string::npos ? "\"" + first + "\"" : first;
        const size_t fieldBegin = fields.begin[3];
        fixes.push_back({Format("Move lines %d–%d to a dialogue line of their own", whole + 1, fit.lines), index,
                         fieldBegin, fields.commandEnd, first + "\n" + next, false});
    }
}

// The NPC id of the table nearest to `id`; nullopt when the table has no ids.
std::optional<int32_t> NearestNpc(const StringList& table, int32_t id)
{
    std::optional<int32_t> best;
    for (int32_t i = 0; i < table.Count(); ++i) {
        int32_t candidate = 0;
        if (!TryStrToInt(table.Names(i), candidate)) continue;
        if (!best || std::llabs(int64_t{candidate} - id) < std::llabs(int64_t{*best} - id)) best = candidate;
    }
    return best;
}

void AddPortraitFix(std::vector<Fix>& fixes, size_t index, std::string_view line, ServerGame& game)
{
    const LineFields fields = FieldsOf(line);
    if (fields.kind != ScriptLineKind::Dialogue || fields.begin.size() < 2) return;
    const auto chara = FieldNumber(line, fields, 0), image = FieldNumber(line, fields, 1);
    if (!chara || !image || !CharacterIndexOf(*chara)) return;
    const auto [begin, end] = FieldSpan(line, fields, 1);
    Scenario& scenario = game.GetScenario();
    if (*chara == NpcCharaType) {
        const StringList& table = scenario.NpcDefs();
        if (table.IndexOfName(std::to_string(*image)) >= 0) return;
        const auto nearest = NearestNpc(table, *image);
        if (!nearest) return;
        std::string name;
        try {
            name = Cp932ToUtf8(SplitNpcFields(table.Values(std::to_string(*nearest))).Strings(2));
        } catch (const std::exception&) {
        }
        fixes.push_back({Format("Use NPC %d (%s), the nearest id", *nearest, name.c_str()), index, begin, end,
                         std::to_string(*nearest), true});
        return;
    }
    int32_t count = 0;
    try {
        count = scenario.GetDtx(ArchiveFileName(PlayerArchive(*chara))).ImageCount();
    } catch (const std::exception&) {
        return;  // the archive's own error stands; no portrait is nearer than another
    }
    if (count <= 0 || (*image >= 0 && *image < count)) return;
    const int32_t nearest = std::clamp(*image, 0, count - 1);
    fixes.push_back({Format("Use portrait %d (%s has %d, 0 to %d)", nearest,
                            Characters[static_cast<size_t>(*CharacterIndexOf(*chara))].item, count, count - 1),
                     index, begin, end, std::to_string(nearest), true});
}

}  // namespace

std::optional<std::string> LineAsCommand(std::string_view line)
{
    const std::string_view trimmed = TrimScriptBlanks(line);
    std::string out;
    size_t separators = 0;
    bool background = false;
    for (size_t at = 0, length = 0; at < trimmed.size(); at += length) {
        int32_t code = CodePointAt(trimmed, at, length);
        const bool numericField = separators < 2 || (background && separators <= 3);
        if (code == 0xFF0C && separators < 3) code = ',';  // ，
        else if (numericField && code >= 0xFF01 && code <= 0xFF5E) code -= 0xFEE0;  // full-width ASCII
        else if (numericField && code == 0x3000) code = ' ';  // the ideographic space
        if (code == ',' && separators < 3) {
            if (separators == 0) {
                std::string first(TrimScriptBlanks(out));
                background = LowerAscii(first) == "bg";
                if (background) out = "bg";
            }
            ++separators;
            out += ',';
            continue;
        }
        if (code >= 0 && code < 0x80 && (numericField || code == ',')) out += static_cast<char>(code);
        else out.append(trimmed.substr(at, length));
    }
    // "bg 100,…" and "bg100,…": the comma after bg left out.
    if (LowerAscii(out.substr(0, 2)) == "bg" && out.size() > 2 && out[2] != ',') {
        size_t digits = 2;
        while (digits < out.size() && IsScriptBlank(out[digits])) ++digits;
        if (digits < out.size() && ((out[digits] >= '0' && out[digits] <= '9') || out[digits] == '-'))
            out = "bg," + out.substr(digits);
    }
    if (LowerAscii(out.substr(0, 3)) == "bg,") out.replace(0, 2, "bg");
    // Blanks around the numbers go too.
    if (out == trimmed) return std::nullopt;
    try {
        if (ClassifyScriptLine(out) == ScriptLineKind::Background) ParseBackgroundCommand(out);
        else if (ClassifyScriptLine(out) == ScriptLineKind::Dialogue) ParseDialogueCommand(out);
        else return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return out;
}

std::vector<std::string> Cp932StandIns(std::string_view character)
{
    // Characters that look like one Shift-JIS holds, and letters with marks that it holds only
    // bare. (The wave dash, the minus and their kin it holds under other code points already.)
    static const std::map<std::string_view, std::vector<std::string>> standIns = {
        {"\u00B7", {"\u30FB"}},              // · -> ・
        {"\u2022", {"\u30FB"}},              // • -> ・
        {"\u22EF", {"\u2026"}},              // ⋯ -> …
        {"\u2013", {"\uFF0D", "\u2015", "\u30FC"}},  // – en dash: －, ― or ー
        {"\u203C", {"\uFF01\uFF01"}},        // ‼ -> ！！
        {"\u2049", {"\uFF01\uFF1F"}},        // ⁉ -> ！？
        {"\u00A0", {" "}},                   // no-break space
        {"\u00DF", {"ss"}},
    };
    std::vector<std::string> found;
    if (const auto at = standIns.find(character); at != standIns.end()) found = at->second;
    if (found.empty()) {
        // Latin letters with marks: the letter without them.
        static constexpr std::string_view bare = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
        size_t length = 0;
        const int32_t code = CodePointAt(character, 0, length);
        if (length == character.size() && code >= 0xC0 && code <= 0xFF) {
            const char letter = bare[static_cast<size_t>(code - 0xC0)];
            if (letter != 'x' && letter != '/') found.emplace_back(1, letter);
        }
    }
    std::erase_if(found, [](const std::string& standIn) { return !FirstCharacterOutsideCp932(standIn).empty(); });
    return found;
}

Json QuickFixesOf(const DocumentSnapshot& document, size_t line, ServerGame& game)
{
    Json actions = Json::array();
    if (line >= document.LineCount()) return actions;
    const std::string& text = document.Line(line);
    std::vector<Fix> fixes;
    if (FieldsOf(text).kind == ScriptLineKind::Other) AddCommandFix(fixes, line, text);
    AddStandInFixes(fixes, line, text);
    AddTextFixes(fixes, line, text, game);
    AddPortraitFix(fixes, line, text, game);
    for (const Fix& fix : fixes) actions.push_back(ActionOf(fix, document));
    return actions;
}

}  // namespace pellomir
