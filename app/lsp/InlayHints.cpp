/*
 * Adds inlay hints after the second comma of background and dialogue lines in a line range. A
 * background's map number gets the map's file and size. A dialogue gets the speaker and portrait
 * count, and after its command a summary of how the window lays out the text. Lookups that miss or
 * throw give empty labels, and add drops empty labels, so a number naming nothing shows no hint.
 */
#include "app/lsp/InlayHints.h"

#include <algorithm>

#include "app/lsp/ProtocolValues.h"
#include "app/lsp/ScriptLineParts.h"
#include "app/scene/Commands.h"
#include "formats/Dtx.h"
#include "platform/Cp932.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

constexpr int kHintType = 1;
constexpr int kHintParameter = 2;

// "2.Dovik" -> "Dovik": the number stands in the script already.
std::string CharacterName(const CharacterEntry& entry)
{
    const std::string_view item = entry.item;
    const size_t dot = item.find('.');
    // An item with no dot is shown whole.
    return std::string(dot == std::string_view::npos ? item : item.substr(dot + 1));
}

std::string NpcName(Scenario& scenario, int32_t id)
{
    const StringList& table = scenario.NpcDefs();
    const int32_t line = table.IndexOfName(std::to_string(id));
    if (line < 0) return {};
    try {
        // The third field of an NPC's row is its name in CP932, converted for the client. A short
        // or bad row throws, which gives no name.
        return Cp932ToUtf8(SplitNpcFields(table.ValueFromIndex(line)).Strings(2));
    } catch (const std::exception&) {
        return {};
    }
}

// What the character and image fields name; empty when they name nothing the game has.
std::string SpeakerLabel(ServerGame& game, int32_t chara, int32_t image)
{
    // A character number the game does not have gives no hint.
    const std::optional<int> index = CharacterIndexOf(chara);
    if (!index) return {};
    const CharacterEntry& entry = Characters[static_cast<size_t>(*index)];
    if (entry.IsNpc()) {
        const std::string name = NpcName(game.GetScenario(), image);
        return name.empty() ? std::string() : name;
    }
    try {
        const TDtx& dtx = game.GetScenario().GetDtx(ArchiveFileName(entry.archiveNumber));
        // "Dovik, portrait 3 of 8"; if the portrait archive cannot be read, only the name is
        // shown.
        return Format("%s, portrait %d of %d", CharacterName(entry).c_str(), image, dtx.ImageCount());
    } catch (const std::exception&) {
        return CharacterName(entry);
    }
}

std::string MapLabel(ServerGame& game, int32_t number)
{
    // The first listed map file with the number wins.
    for (const std::string& file : game.MapFiles()) {
        if (!IsMapNumbered(file, number)) continue;
        const auto size = game.MapSize(file);
        return size ? Format("%s, %d×%d cells", file.c_str(), size->first, size->second) : file;
    }
    return {};
}

// "3 lines", or where the window cuts the text.
std::string FitLabel(const TextFit& fit)
{
    std::string label = Format("%d line%s", fit.lines, fit.lines == 1 ? "" : "s");
    std::string cuts;
    const auto add = [&](const std::string& what) { cuts += (cuts.empty() ? ": " : ", ") + what; };
    if (!fit.cutAtRight.empty()) add(Format("line %d cut at the right", fit.cutAtRight.front()));
    if (fit.cutOff > 0) add(Format("line %d cut off", fit.lines - fit.notShown));
    if (fit.notShown > 0) add(Format("%d not shown", fit.notShown));
    return label + cuts;
}

}  // namespace

Json InlayHintsOf(const OpenScript& script, size_t firstLine, size_t endLine, ServerGame& game,
                  PositionEncoding encoding)
{
    Json hints = Json::array();
    // Clamps a range that runs past the end; a first line at or past the end gives no hints.
    endLine = std::min(endLine, script.LineCount());
    for (size_t i = firstLine; i < endLine; ++i) {
        const std::string& line = script.Line(i);
        const HeldLineKind kind = KindOfHeldLine(line);
        if (kind != HeldLineKind::Background && kind != HeldLineKind::Dialogue) continue;
        const LineFields fields = FieldsOf(line);
        // fields.begin[2] is where the third field starts, so a line with fewer than three fields
        // has nowhere to place a hint.
        if (fields.begin.size() < 3) continue;  // the hint stands after the second comma
        // Byte offsets are turned into client positions in the document's encoding by
        // PositionValue.
        const auto add = [&](size_t offset, const std::string& label, int hintKind, bool before) {
            if (label.empty()) return;
            // Set apart from the field it stands before, or from the text it follows.
            hints.push_back({{"position", PositionValue(line, i, offset, encoding)},
                             {"label", label},
                             {"kind", hintKind},
                             {before ? "paddingRight" : "paddingLeft", true}});
        };
        // The second field is the map number on a background line and the image number on a
        // dialogue line.
        const std::optional<int32_t> first = FieldNumber(line, fields, 1);
        if (kind == HeldLineKind::Background) {
            if (first) add(fields.begin[2], MapLabel(game, *first), kHintType, true);
            continue;
        }
        const std::optional<int32_t> chara = FieldNumber(line, fields, 0);
        if (chara && first) add(fields.begin[2], SpeakerLabel(game, *chara, *first), kHintType, true);
        // The window's lines only for a speaker the game has: another line shows no window.
        if (fields.begin.size() < 4 || !game.Measure() || !chara || !CharacterIndexOf(*chara)) continue;
        // Needs a fourth field for the text; ParseDialogueCommand may throw on a malformed
        // command.
        try {
            const std::string command = line.substr(fields.commandBegin, fields.commandEnd - fields.commandBegin);
            const DialogueCommandArgs args = ParseDialogueCommand(command);
            // The fit hint stands after the command's end, with padding on its left.
            if (!args.text.empty()) add(fields.commandEnd, FitLabel(game.Measure()(args.text)), kHintParameter, false);
        } catch (const std::exception&) {
            // A command that does not parse has its error; no hint.
        }
    }
    return hints;
}

Json InlayHints(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    // The client's range becomes the lines from first up to, but not including, end.
    const auto [first, end] = LinesOfRange(Member(params, "range"));
    return InlayHintsOf(document.Script(), first, end, context.game, document.Encoding());
}

}  // namespace pellomir
