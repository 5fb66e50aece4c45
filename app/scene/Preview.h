// The one preview composition behind both front ends: the editor window's redraw feeds it the
// state of its controls, `pellomir render` the two commands given on the command line.
//
//   clear black -> map step (map around the view point, background command)
//               -> dialogue step (portrait, frame, name, text, dialogue command)
#pragma once

#include <cstdint>
#include <string>

namespace pellomir {

class Scenario;
class Surface16;
class TD2m;
class TDtxImage;

inline constexpr int32_t kPreviewWidth = 800;
inline constexpr int32_t kPreviewHeight = 480;

// The dialogue window's frame: this image of this archive.
inline constexpr const char* kDialogueFrameArchive = "0382.dtx.zip";
inline constexpr int32_t kDialogueFrameImage = 2;

// The map list's choice and the view point.
struct MapStepInput {
    const TD2m* map = nullptr;
    std::string mapItemText;  // "0100.d2m.zip": its first four characters are the map number
    int32_t viewX = 0;
    int32_t viewY = 0;
};

// The character list's and the image list's choice, the name and the text.
struct DialogueStepInput {
    int charaIndex = 0;                // index in the character list, 0 to 8
    int imageItemIndex = 0;            // index of the chosen image item
    const TDtxImage* image = nullptr;  // the item's portrait (borrowed from the catalogue), or none
    std::string name;                  // UTF-8, one line
    std::string text;                  // UTF-8, lines separated by CR LF
};

// The two command boxes. A step rewrites its own command; a step that does not run, or raises
// before its command is built, leaves the former text.
struct PreviewCommands {
    std::string background;
    std::string dialogue;
};

// Runs the steps of a redraw in order: clear, the map step when `map` is given, the dialogue
// step when `dialogue` is given. An exception ends the redraw where it is raised: what was drawn
// so far stays on the surface and the later steps do not run.
void ComposePreview(Surface16& surface, const MapStepInput* map, const DialogueStepInput* dialogue,
                    Scenario& scenario, PreviewCommands& commands);

void ClearPreview(Surface16& surface);
void MapStep(Surface16& surface, const MapStepInput& map, PreviewCommands& commands);
void DialogueStep(Surface16& surface, const DialogueStepInput& dialogue, Scenario& scenario,
                  PreviewCommands& commands);

}  // namespace pellomir
