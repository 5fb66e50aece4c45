/*
 * Offers completions for the field of a script line that holds the cursor. Completion counts the
 * commas before the cursor to find the field and reads the first field to tell a background line
 * ("bg") from a dialogue line (a character number). It then hands off to a helper that appends
 * items. Every item goes through Item, so each one replaces only the typed part of its field and
 * keeps the order its helper gave. The NPC and portrait helpers also draw pictures through the
 * scene services; a picture that fails only drops that item's documentation.
 */
#include "app/lsp/Completion.h"

#include <algorithm>
#include <map>

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/LineDiagnostics.h"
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

namespace {

// A completion item that replaces the field's typed part with `text`.
Json Item(const std::string& label, int kind, const std::string& detail, const std::string& text, const Json& range,
          size_t order)
{
    // The zero-padded sortText keeps the given order under a client's text sort: order 7 becomes
    // "000007", which sorts before "000010", where plain "7" would sort after "10".
    Json item = {{"label", label},
                 {"kind", kind},
                 {"textEdit", {{"range", range}, {"newText", text}}},
                 {"filterText", text},
                 {"sortText", Format("%06zu", order)}};
    if (!detail.empty()) item["detail"] = detail;
    return item;
}

// Whether `name` holds `typed`, letters compared without their case.
bool HoldsFolded(const std::string& name, const std::string& typed)
{
    return LowerAscii(name).find(LowerAscii(typed)) != std::string::npos;
}

// The NPCs of the table, each by its id (what the command takes) with its name and portrait; what
// the writer typed in the field narrows them by id (its start) or by name (anywhere in it).
void AddNpcs(Json& items, const std::string& typed, const Json& range, ServerGame& game, SceneServices& services)
{
    Scenario& scenario = game.GetScenario();
    const StringList& table = scenario.NpcDefs();
    for (int32_t i = 0; i < table.Count(); ++i) {
        // Table rows whose name does not read as a number are not NPC ids and are skipped.
        const std::optional<int32_t> id = NumberOf(table.Names(i));
        if (!id || table.IndexOfName(table.Names(i)) != i) continue;  // the first line of an id speaks
        const std::string number = std::to_string(*id);
        // If NpcItem throws, the row is still offered with its table name as text and no portrait.
        NpcPickerItem npc{table.Names(i), *id, nullptr};
        try {
            npc = scenario.NpcItem(i);
        } catch (const std::exception&) {
        }
        const size_t dot = npc.text.find('.');
        // The name is what follows the first dot of the item text; text without a dot gives an
        // empty name, and the label is then the bare id.
        const std::string name = dot == std::string::npos ? std::string() : npc.text.substr(dot + 1);
        // The id matches when it starts with what was typed: "1" matches 1, 10 and 12, and an
        // empty field matches every NPC.
        const bool byId = typed.empty() || number.compare(0, typed.size(), typed) == 0;
        // The name is searched only when the id did not match, so byName implies a non-empty typed
        // part.
        const bool byName = !byId && !name.empty() && HoldsFolded(name, typed);
        if (!byId && !byName) continue;
        Json item = Item(name.empty() ? number : number + " " + name, kCompletionValue, npc.text, number, range,
                         static_cast<size_t>(i));
        // Clients narrow the list by the start of this as the writer types on: from where the
        // typed part of the name begins, when the name was typed.
        const std::string label = item["label"];
        // Example: typed "bak" against the name "Old Baker" with id 12 gives "Baker 12 Old Baker",
        // so a client that filters by prefix keeps the item as the writer types more of the name.
        item["filterText"] = byName ? name.substr(LowerAscii(name).find(LowerAscii(typed))) + " " + label : label;
        if (npc.image != nullptr) {
            try {
                const std::string archive = NpcArchive(scenario, *id);
                // The key joins the id, its archive and the game's identity of that texture file,
                // so a changed archive gives a new key.
                const std::string key = SceneKey("npc", number + "#" + archive, game.IdentityOf("tex/" + archive));
                const std::string path = services.PortraitPicture(key, *npc.image);
                // An empty path means no picture was made, and the item then carries no
                // documentation.
                if (!path.empty())
                    item["documentation"] = {{"kind", "markdown"}, {"value", PictureMarkdown(npc.text, path)}};
            } catch (const std::exception&) {
                // An NPC whose portrait cannot be drawn is offered without its picture.
            }
        }
        items.push_back(std::move(item));
    }
}

// Offers one item per image in the character's portrait archive, numbered from 0, in archive
// order.
void AddPortraits(Json& items, int32_t chara, const Json& range, ServerGame& game, SceneServices& services)
{
    Scenario& scenario = game.GetScenario();
    const int32_t archive = PlayerArchive(chara);
    // A character without a player archive gets no portrait items.
    if (archive == NoArchive) return;
    const std::string file = ArchiveFileName(archive);
    const TDtx* dtx = nullptr;
    try {
        // An archive that fails to load ends the helper with no items added.
        dtx = &scenario.GetDtx(file);
    } catch (const std::exception&) {
        return;
    }
    const std::string identity = game.IdentityOf("tex/" + file);
    const CharacterEntry& entry = Characters[static_cast<size_t>(*CharacterIndexOf(chara))];
    for (int32_t index = 0; index < dtx->ImageCount(); ++index) {
        Json item = Item(std::to_string(index), kCompletionValue, Format("%s, portrait %d (%s)", entry.item, index, file.c_str()),
                         std::to_string(index), range, static_cast<size_t>(index));
        try {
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

// Offers the names the script's dialogue lines give this character, counted over the whole script
// and not just lines above the cursor.
void AddNames(Json& items, const OpenScript& script, int32_t chara, const Json& range)
{
    std::map<std::string, std::pair<size_t, size_t>> names;  // name -> (uses, first line)
    for (size_t i = 0; i < script.LineCount(); ++i) {
        const std::string& line = script.Line(i);
        const LineFields fields = FieldsOf(line);
        // Only dialogue lines with at least four fields are counted, so a line still being typed
        // adds no name.
        if (fields.kind != ScriptLineKind::Dialogue || fields.begin.size() < 4) continue;
        if (NumberOf(std::string_view(line).substr(fields.begin[0], fields.end[0] - fields.begin[0])) != chara) continue;
        const std::string name = Trimmed(std::string_view(line).substr(fields.begin[2], fields.end[2] - fields.begin[2]));
        if (name.empty()) continue;
        // try_emplace keeps the line of a name's first use when the name repeats; only the count
        // grows.
        auto [at, added] = names.try_emplace(name, 0, i);
        ++at->second.first;
    }
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> ordered(names.begin(), names.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second.first != b.second.first ? a.second.first > b.second.first : a.second.second < b.second.second;
    });
    for (size_t i = 0; i < ordered.size(); ++i)
        items.push_back(Item(ordered[i].first, kCompletionText, Format("%zu use%s", ordered[i].second.first,
                                                                 ordered[i].second.first == 1 ? "" : "s"),
                             ordered[i].first, range, i));
}

void AddLineStarts(Json& items, const Json& range, bool snippets)
{
    const auto form = [&](const char* label, const char* snippet, const char* plain, const char* detail) {
        // Passing items.size() as the order makes the sortText follow the order of the pushes.
        Json item = Item(label, snippets ? kCompletionSnippet : kCompletionText, detail, snippets ? snippet : plain, range, items.size());
        // Filtering by the label lets typing "bg" match even when the inserted text is a snippet
        // with placeholders.
        item["filterText"] = label;
        // 2 is the protocol's Snippet insert-text format, so the client expands the ${n:...}
        // placeholders.
        if (snippets) item["insertTextFormat"] = 2;
        items.push_back(std::move(item));
    };
    form("bg", "bg,${1:MAP},${2:X},${3:Y}", "bg,MAP,X,Y", "background: map and view point");
    form("CHARA,IMAGE,NAME,TEXT", "${1:CHARA},${2:IMAGE},${3:NAME},${4:TEXT}", "CHARA,IMAGE,NAME,TEXT",
         "dialogue: character, portrait, name and text");
    // After the two command forms, each known character number is offered as the start of a
    // dialogue line.
    for (const CharacterEntry& entry : Characters)
        items.push_back(Item(std::to_string(entry.number), kCompletionEnumMember, entry.item, std::to_string(entry.number),
                             range, items.size()));
}

}  // namespace

Json Completion(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = document.Script();
    // A line outside the script answers with an empty array instead of a completion list.
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(position.line);
    ServerGame& game = context.game;
    const std::string& text = script.Line(line);
    // The client position becomes a byte offset, clamped to the line's length.
    const size_t offset = std::min(script.OffsetOf(position, context.client.encoding), text.size());
    Json items = Json::array();
    bool isIncomplete = false;
    // The field the cursor is in: commas before it, counted from the command's start.
    size_t begin = 0;
    while (begin < offset && IsScriptBlank(text[begin])) ++begin;
    // Each entry is the byte where a field starts. For "  12,3,Mi" with the cursor at the end,
    // starts is {2,5,7}, so field is 2 and the typed part is "Mi".
    std::vector<size_t> starts{begin};
    for (size_t at = begin; at < offset; ++at)
        if (text[at] == ',') starts.push_back(at + 1);
    const size_t field = starts.size() - 1;
    // Every item's textEdit replaces the text from the start of the current field up to the
    // cursor.
    const Json range = document.RangeJson(line, starts.back(), offset);
    // The first field runs up to its comma, or up to the cursor while the cursor is still in it.
    const std::string_view first = std::string_view(text).substr(begin, field > 0 ? starts[1] - 1 - begin : offset - begin);
    // "bg" counts, whatever its case, only once a comma follows it, so a field-0 cursor still gets
    // the line starts.
    const bool background = field > 0 && LowerAscii(Trimmed(first)) == "bg";
    const std::optional<int32_t> chara = field > 0 ? NumberOf(first) : std::nullopt;

    if (field == 0) {
        AddLineStarts(items, range, context.client.snippets);
    } else if (background && field == 1) {
        size_t order = 0;
        for (const std::string& file : game.MapFiles()) {
            int32_t number = 0;
            // Map files whose number text does not parse as an integer are left out.
            if (!TryStrToInt(MapNumberText(file), number)) continue;
            items.push_back(Item(std::to_string(number), kCompletionValue, MapDetail(game, file), std::to_string(number), range,
                                 order++));
        }
    } else if (background && (field == 2 || field == 3)) {
        // The view point: in the X field the whole centre ("4800,1920"), in the Y field its Y.
        const std::optional<int32_t> number =
            NumberOf(std::string_view(text).substr(starts[1], starts[2] - 1 - starts[1]));
        const std::string* file = number ? ListedMap(game, *number) : nullptr;
        if (file != nullptr)
            if (const auto size = game.MapSize(*file)) {
                const d2m::Point centre = d2m::ViewRange(size->first, size->second);
                // If ViewRange gives (9600, 3840), the X field offers "4800,1920", which fills
                // both view fields at once, and the Y field offers "1920".
                const std::string value = field == 2 ? Format("%d,%d", centre.x / 2, centre.y / 2)
                                                     : std::to_string(centre.y / 2);
                items.push_back(Item(value, kCompletionValue, Format("the centre of %s", MapDetail(game, *file).c_str()),
                                     value, range, 0));
            }
    } else if (chara && *chara == NpcCharaType && field == 1) {
        isIncomplete = true;  // narrowed here by what was typed: asked again as the writer types
        // The typed part is trimmed of blanks before it narrows the NPCs.
        AddNpcs(items, Trimmed(std::string_view(text).substr(starts.back(), offset - starts.back())), range, game,
                context.services);
    } else if (chara && field == 1) {
        AddPortraits(items, *chara, range, game, context.services);
    } else if (chara && field == 2) {
        AddNames(items, script, *chara, range);
    }
    // isIncomplete is true only for the NPC list, which was filtered on the server.
    return {{"isIncomplete", isIncomplete}, {"items", std::move(items)}};
}

}  // namespace pellomir
