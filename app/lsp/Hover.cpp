#include "app/lsp/Hover.h"

#include <algorithm>

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/LineDiagnostics.h"
#include "app/scene/Commands.h"
#include "formats/D2m.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

namespace {

// What the line is, then its scene (the last background line at or above it and its own
// dialogue) as a picture, with a link to the picture's file.
std::string SceneMarkdown(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services)
{
    const LineFields fields = FieldsOf(script.Line(line));
    std::optional<size_t> backgroundLine;
    for (size_t i = line + 1; i-- > 0;)
        if (FieldsOf(script.Line(i)).kind == ScriptLineKind::Background) {
            backgroundLine = i;
            break;
        }
    ScriptChecker& checker = game.Checker();
    std::optional<LineCheck> background, dialogue;
    if (backgroundLine) background = CheckHeldLine(checker, script.Line(*backgroundLine), *backgroundLine, script.Encoding());
    if (fields.kind == ScriptLineKind::Dialogue) dialogue = CheckHeldLine(checker, script.Line(line), line, script.Encoding());

    std::string what, files;
    std::string bgCommand, dialogueCommand;
    const MapStepInput* map = nullptr;
    if (background && background->background) {
        const MapStepInput& input = background->background->input;
        map = &input;
        bgCommand = BackgroundCommand(MapNumberOf(input.mapItemText), input.viewX, input.viewY);
        what = Format("Map %d (%s, %d×%d cells), view %d,%d", MapNumberOf(input.mapItemText), input.mapItemText.c_str(),
                      input.map->Width, input.map->Height, input.viewX, input.viewY);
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
                npc = game.GetScenario().NpcItem(game.GetScenario().NpcDefs().IndexOfName(npc)).text;
            } catch (const std::exception&) {
            }
            what += Format(" · %s: %s", entry.item, npc.c_str());
            archive = NpcArchive(game.GetScenario(), args.imageNumber);
        } else {
            what += Format(" · %s, portrait %d", entry.item, args.imageNumber);
            archive = ArchiveFileName(entry.archiveNumber);
        }
        if (game.Measure() && !args.text.empty()) {
            const TextFit fit = game.Measure()(args.text);
            what += fit.cutOff == 0 && fit.notShown == 0 && fit.cutAtRight.empty()
                ? Format(" · the text fits (%d line%s)", fit.lines, fit.lines == 1 ? "" : "s")
                : Format(" · the text does not fit: %d lines", fit.lines);
        }
        files += "tex/" + LowerAscii(archive) + "=" + game.IdentityOf("tex/" + archive) + "\n";
        files += std::string("tex/") + kDialogueFrameArchive + "=" + game.IdentityOf(std::string("tex/") + kDialogueFrameArchive);
    }
    std::string markdown = MarkdownEscaped(what);
    const std::string path = services.ScenePicture(SceneKey(bgCommand, dialogueCommand, files), map, step, game.GetScenario());
    markdown += "\n\n" + PictureMarkdown(Format("scene of line %zu", line + 1), path);
    return markdown;
}

}  // namespace

Json Hover(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = document.Script();
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return nullptr;
    const auto line = static_cast<size_t>(position.line);
    if (document.Kind(line) == ScriptLineKind::Other) return nullptr;
    const std::vector<PlacedDiagnostic> found = document.DiagnosticsOf(line);
    std::string markdown;
    const auto error = std::find_if(found.begin(), found.end(),
                                    [](const PlacedDiagnostic& d) { return d.severity == FindingSeverity::Error; });
    if (error != found.end()) {
        markdown = "**error:** " + MarkdownEscaped(error->message);
    } else {
        markdown = SceneMarkdown(script, line, context.game, context.services);
        for (const PlacedDiagnostic& d : found) markdown += "\n\n**warning:** " + MarkdownEscaped(d.message);
    }
    return {{"contents", {{"kind", "markdown"}, {"value", markdown}}},
            {"range", document.RangeJson(line, 0, script.Line(line).size())}};
}

}  // namespace pellomir
