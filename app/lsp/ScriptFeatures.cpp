/*
 * Answers completion and document-symbol requests for an open script. CompletionList counts the
 * commas before the cursor to find the field being typed. From that field's index and the line's
 * first field ("bg" or a character number), it chooses which helper adds items. Every item
 * replaces the text from that field's start to the cursor. SymbolsOf walks the lines once and
 * builds either a tree under background lines or a flat list with container names.
 */
#include "app/lsp/ScriptFeatures.h"

#include <algorithm>
#include <map>

#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/LineScene.h"
#include "app/lsp/Uri.h"
#include "app/scene/Commands.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "formats/Dtx.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

// The protocol's kinds of completion items and symbols.
constexpr int kItemText = 1;
// These are the protocol's numbers for CompletionItemKind Value, EnumMember and Snippet, and for
// SymbolKind Namespace and String.
constexpr int kItemValue = 12;
constexpr int kItemEnumMember = 20;
constexpr int kItemSnippet = 15;
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolString = 15;

// The start of a dialogue text an outline shows.
constexpr size_t kShownTextCharacters = 30;

std::string Trimmed(std::string_view text)
{
    return std::string(TrimScriptBlanks(text));
}

// Gives nullopt when the trimmed text is not an integer by TryStrToInt's rules.
std::optional<int32_t> NumberOf(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(TrimScriptBlanks(text), value)) return std::nullopt;
    return value;
}

// The character position is counted in the client's encoding's units, not in bytes.
Json PositionJson(const OpenScript& script, size_t line, size_t offset, PositionEncoding encoding)
{
    return {{"line", line}, {"character", UnitsBefore(script.Line(line), offset, encoding)}};
}

Json RangeJson(const OpenScript& script, size_t line, size_t begin, size_t end, PositionEncoding encoding)
{
    return {{"start", PositionJson(script, line, begin, encoding)}, {"end", PositionJson(script, line, end, encoding)}};
}

std::string MapDetail(ServerGame& game, const std::string& file)
{
    // Gives "file, W×H cells" when the game knows the map's size, otherwise just the file name.
    const auto size = game.MapSize(file);
    return size ? Format("%s, %d×%d cells", file.c_str(), size->first, size->second) : file;
}

const std::string* ListedMap(ServerGame& game, int32_t number)
{
    for (const std::string& file : game.MapFiles())
        if (IsMapNumbered(file, number)) return &file;
    return nullptr;
}

// A completion item that replaces the field's typed part with `text`.
Json Item(const std::string& label, int kind, const std::string& detail, const std::string& text, const Json& range,
          size_t order)
{
    // The sortText is zero-padded so the client's string sort keeps the given order. For example,
    // 7 becomes "000007" and sorts before "000012", whereas "7" would sort after "12".
    Json item = {{"label", label},
                 {"kind", kind},
                 {"textEdit", {{"range", range}, {"newText", text}}},
                 {"filterText", text},
                 {"sortText", Format("%06zu", order)}};
    if (!detail.empty()) item["detail"] = detail;
    return item;
}

void AddPortraits(Json& items, int32_t chara, const Json& range, ServerGame& game, SceneServices& services)
{
    Scenario& scenario = game.GetScenario();
    // For NPCs, each table row whose name is an integer offers that id. Only the first row with
    // that name counts, because IndexOfName finds the first match.
    if (chara == NpcCharaType) {
        const StringList& table = scenario.NpcDefs();
        for (int32_t i = 0; i < table.Count(); ++i) {
            const std::optional<int32_t> id = NumberOf(table.Names(i));
            if (!id || table.IndexOfName(table.Names(i)) != i) continue;  // the first line of an id speaks
            std::string detail;
            try {
                // The detail is the NPC's item text, or the raw row name when that text cannot be
                // read.
                detail = scenario.NpcItem(i).text;
            } catch (const std::exception&) {
                detail = table.Names(i);
            }
            items.push_back(Item(std::to_string(*id), kItemValue, detail, std::to_string(*id), range,
                                 static_cast<size_t>(i)));
        }
        return;
    }
    const int32_t archive = PlayerArchive(chara);
    // A character with no portrait archive, or whose texture file fails to load, gets no items.
    if (archive == NoArchive) return;
    const std::string file = ArchiveFileName(archive);
    const TDtx* dtx = nullptr;
    try {
        dtx = &scenario.GetDtx(file);
    } catch (const std::exception&) {
        return;
    }
    const std::string identity = game.IdentityOf("tex/" + file);
    const CharacterEntry& entry = Characters[static_cast<size_t>(*CharacterIndexOf(chara))];
    for (int32_t index = 0; index < dtx->ImageCount(); ++index) {
        Json item = Item(std::to_string(index), kItemValue, Format("%s, portrait %d (%s)", entry.item, index, file.c_str()),
                         std::to_string(index), range, static_cast<size_t>(index));
        try {
            // The key joins the archive, the image index and the texture file's identity, so each
            // portrait of each file has its own cached picture.
            const std::string key = SceneKey("portrait", file + "#" + std::to_string(index), identity);
            const std::string path = services.PortraitPicture(key, dtx->Images(index));
            if (!path.empty())
                item["documentation"] = {{"kind", "markdown"}, {"value", PictureMarkdown(Format("portrait %d", index), path)}};
        } catch (const std::exception&) {
            // A portrait that cannot be drawn is offered without its picture.
        }
        items.push_back(std::move(item));
    }
}

void AddNames(Json& items, const OpenScript& script, int32_t chara, const Json& range)
{
    // Only dialogue lines with at least four fields whose first field is this character are
    // counted. Names are trimmed, and blank names are left out.
    std::map<std::string, std::pair<size_t, size_t>> names;  // name -> (uses, first line)
    for (size_t i = 0; i < script.LineCount(); ++i) {
        const std::string& line = script.Line(i);
        const LineFields fields = FieldsOf(line);
        if (fields.kind != ScriptLineKind::Dialogue || fields.begin.size() < 4) continue;
        if (NumberOf(std::string_view(line).substr(fields.begin[0], fields.end[0] - fields.begin[0])) != chara) continue;
        const std::string name = Trimmed(std::string_view(line).substr(fields.begin[2], fields.end[2] - fields.begin[2]));
        if (name.empty()) continue;
        // try_emplace keeps the line where a name first appeared, and every later use only adds to
        // its count.
        auto [at, added] = names.try_emplace(name, 0, i);
        ++at->second.first;
    }
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> ordered(names.begin(), names.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second.first != b.second.first ? a.second.first > b.second.first : a.second.second < b.second.second;
    });
    for (size_t i = 0; i < ordered.size(); ++i)
        items.push_back(Item(ordered[i].first, kItemText, Format("%zu use%s", ordered[i].second.first,
                                                                 ordered[i].second.first == 1 ? "" : "s"),
                             ordered[i].first, range, i));
}

void AddLineStarts(Json& items, const Json& range, bool snippets)
{
    // filterText is set to the label so typing "bg" matches the item, not the snippet's
    // placeholder text.
    const auto form = [&](const char* label, const char* snippet, const char* plain, const char* detail) {
        Json item = Item(label, snippets ? kItemSnippet : kItemText, detail, snippets ? snippet : plain, range, items.size());
        item["filterText"] = label;
        // An insertTextFormat of 2 tells the client to expand the ${n:…} placeholders.
        if (snippets) item["insertTextFormat"] = 2;
        items.push_back(std::move(item));
    };
    form("bg", "bg,${1:MAP},${2:X},${3:Y}", "bg,MAP,X,Y", "background: map and view point");
    form("CHARA,IMAGE,NAME,TEXT", "${1:CHARA},${2:IMAGE},${3:NAME},${4:TEXT}", "CHARA,IMAGE,NAME,TEXT",
         "dialogue: character, portrait, name and text");
    // Every known character number is offered after the two templates, in the table's order.
    for (const CharacterEntry& entry : Characters)
        items.push_back(Item(std::to_string(entry.number), kItemEnumMember, entry.item, std::to_string(entry.number),
                             range, items.size()));
}

}  // namespace

Json CompletionList(const OpenScript& script, size_t line, size_t offset, ServerGame& game, SceneServices& services,
                    bool snippets, PositionEncoding encoding)
{
    const std::string& text = script.Line(line);
    // The offset is clamped to the line's length, so a cursor past the line's end is treated as
    // being at its end.
    offset = std::min(offset, text.size());
    Json items = Json::array();
    // The field the cursor is in: commas before it, counted from the command's start.
    size_t begin = 0;
    while (begin < offset && IsScriptBlank(text[begin])) ++begin;
    std::vector<size_t> starts{begin};
    // starts holds where each field begins, from the first non-blank byte to the cursor. For
    // "bg,12,3" with the cursor at 7, starts is {0,3,6}, so this is field 2, its range covers
    // bytes 6 to 7, and the first field is "bg".
    for (size_t at = begin; at < offset; ++at)
        if (text[at] == ',') starts.push_back(at + 1);
    const size_t field = starts.size() - 1;
    const Json range = RangeJson(script, line, starts.back(), offset, encoding);
    // Past field 0, the first field ends just before the first comma; in field 0 it ends at the
    // cursor.
    const std::string_view first = std::string_view(text).substr(begin, field > 0 ? starts[1] - 1 - begin : offset - begin);
    // The comparison ignores case and blanks, so " BG" also counts. "bg" is not a number, so chara
    // stays empty and the branches below cannot overlap.
    const bool background = field > 0 && LowerAscii(Trimmed(first)) == "bg";
    const std::optional<int32_t> chara = field > 0 ? NumberOf(first) : std::nullopt;

    if (field == 0) {
        AddLineStarts(items, range, snippets);
    } else if (background && field == 1) {
        size_t order = 0;
        for (const std::string& file : game.MapFiles()) {
            int32_t number = 0;
            if (!TryStrToInt(MapNumberText(file), number)) continue;
            items.push_back(Item(std::to_string(number), kItemValue, MapDetail(game, file), std::to_string(number), range,
                                 order++));
        }
    } else if (background && (field == 2 || field == 3)) {
        // Field 1 runs from starts[1] up to the comma just before starts[2], which exists because
        // the cursor is in field 2 or 3.
        const std::optional<int32_t> number =
            NumberOf(std::string_view(text).substr(starts[1], starts[2] - 1 - starts[1]));
        const std::string* file = number ? ListedMap(game, *number) : nullptr;
        if (file != nullptr)
            if (const auto size = game.MapSize(*file)) {
                const d2m::Point range2 = d2m::ViewRange(size->first, size->second);
                // The view's x field is offered half of the map's view range in x, and the y field
                // half of it in y.
                const int32_t centre = field == 2 ? range2.x / 2 : range2.y / 2;
                items.push_back(Item(std::to_string(centre), kItemValue,
                                     Format("the centre of %s", MapDetail(game, *file).c_str()), std::to_string(centre),
                                     range, 0));
            }
    } else if (chara && field == 1) {
        AddPortraits(items, *chara, range, game, services);
    } else if (chara && field == 2) {
        AddNames(items, script, *chara, range);
    }
    // isIncomplete is false, so the client can filter these items as typing goes on without asking
    // again.
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json SymbolsOf(const OpenScript& script, bool hierarchical, PositionEncoding encoding)
{
    Json symbols = Json::array();
    const auto lineRange = [&](size_t i) { return RangeJson(script, i, 0, script.Line(i).size(), encoding); };
    std::optional<size_t> parent;  // index in `symbols` of the current background (hierarchical)
    std::string container;
    for (size_t i = 0; i < script.LineCount(); ++i) {
        const std::string& line = script.Line(i);
        const LineFields fields = FieldsOf(line);
        // Lines that are neither background nor dialogue give no symbol.
        if (fields.kind == ScriptLineKind::Other) continue;
        const std::string command = line.substr(fields.commandBegin, fields.commandEnd - fields.commandBegin);
        std::string name = command;
        int kind = kSymbolNamespace;
        if (fields.kind == ScriptLineKind::Dialogue) {
            kind = kSymbolString;
            try {
                // If the dialogue cannot be parsed, the exception is swallowed and the symbol
                // keeps the raw command as its name.
                const DialogueCommandArgs args = ParseDialogueCommand(command);
                std::string text;
                size_t shown = 0;
                // At most kShownTextCharacters UTF-8 characters are taken, and carriage returns
                // and line feeds become spaces. The ellipsis is added whenever that cap is
                // reached.
                for (size_t at = 0; at < args.text.size() && shown < kShownTextCharacters; ++shown) {
                    const size_t length = Utf8CharacterLength(args.text, at);
                    text += args.text[at] == '\r' || args.text[at] == '\n' ? std::string(" ") : args.text.substr(at, length);
                    at += length;
                }
                if (shown == kShownTextCharacters) text += "…";
                name = (args.name.empty() ? std::string("(no name)") : args.name) + ": " + text;
            } catch (const std::exception&) {
            }
        }
        // An empty name is replaced with a single space, so no symbol is sent with an empty name.
        if (name.empty()) name = " ";
        if (hierarchical) {
            Json symbol = {{"name", name}, {"detail", fields.kind == ScriptLineKind::Dialogue ? command : std::string()},
                           {"kind", kind}, {"range", lineRange(i)}, {"selectionRange", lineRange(i)}};
            if (fields.kind == ScriptLineKind::Background) {
                symbol["children"] = Json::array();
                symbols.push_back(std::move(symbol));
                // Each background line becomes the parent of the dialogue lines after it, until
                // the next background line.
                parent = symbols.size() - 1;
            } else if (parent) {
                Json& owner = symbols[*parent];
                // The parent's range is stretched to end at its last child, so the tree's ranges
                // cover the whole scene.
                owner["range"]["end"] = lineRange(i)["end"];
                owner["children"].push_back(std::move(symbol));
            } else {
                // Dialogue lines before the first background line stay at the top level.
                symbols.push_back(std::move(symbol));
            }
        } else {
            Json symbol = {{"name", name}, {"kind", kind}, {"location", {{"uri", script.Uri()}, {"range", lineRange(i)}}}};
            if (fields.kind == ScriptLineKind::Background) container = name;
            else if (!container.empty()) symbol["containerName"] = container;
            symbols.push_back(std::move(symbol));
        }
    }
    return symbols;
}

}  // namespace pellomir
