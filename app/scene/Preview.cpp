#include "app/scene/Preview.h"

#include <QString>

#include "app/scene/Commands.h"
#include "app/scene/TextPainter.h"
#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Int32.h"
#include "platform/StrToInt.h"
#include "platform/Surface16.h"
#include "scenario/Characters.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {
// The dialogue-window frame is drawn at x = 7 on the bottom edge.
constexpr int32_t kFrameLeft = 7;
}  // namespace

void ClearPreview(Surface16& surface)
{
    surface.Fill(0x0000);
}

void MapStep(Surface16& surface, const MapStepInput& map, PreviewCommands& commands)
{
    map.map->DrawMap(map.viewX, map.viewY, surface);
    commands.background = BackgroundCommand(MapNumberOf(map.mapItemText), map.viewX, map.viewY);
}

void DialogueStep(Surface16& surface, const DialogueStepInput& dialogue, Scenario& scenario,
                  PreviewCommands& commands)
{
    const CharacterEntry& character = CharacterAt(dialogue.charaIndex);
    const int32_t imageNumber = character.IsNpc()
        ? StrToInt(scenario.NpcDefs().Names(dialogue.imageItemIndex))
        : dialogue.imageItemIndex;

    // Standing on the bottom edge; a height read from the file may be anything, and the
    // difference wraps as the game's integers do.
    if (dialogue.image)
        dialogue.image->Draw(0, Wrap32(int64_t{surface.Height()} - dialogue.image->DisplayHeight()), surface, true);

    const TDtxImage& frame = scenario.GetDtx(kDialogueFrameArchive).Images(kDialogueFrameImage);
    frame.Draw(kFrameLeft, Wrap32(int64_t{surface.Height()} - frame.DisplayHeight()), surface, false);

    // The text as the command shows it: a "</n>" typed in the memo breaks the line here too.
    DrawDialogueTexts(surface, QString::fromStdString(dialogue.name),
                      QString::fromStdString(DialogueTextShown(dialogue.text)));

    commands.dialogue = DialogueCommand(character.number, imageNumber, dialogue.name, dialogue.text);
}

void ComposePreview(Surface16& surface, const MapStepInput* map, const DialogueStepInput* dialogue,
                    Scenario& scenario, PreviewCommands& commands)
{
    ClearPreview(surface);
    if (map) MapStep(surface, *map, commands);
    if (dialogue) DialogueStep(surface, *dialogue, scenario, commands);
}

}  // namespace pellomir
