// The preview saved as a picture: a PNG of the 800x480 surface that carries the scene's commands
// in text chunks, so a picture found later still says which commands made it. The storyboard
// saves its scenes this way, and so do `render` and the editor window.
#pragma once

#include <string>

namespace pellomir {

class Surface16;

inline constexpr const char* kBackgroundKey = "Background";
inline constexpr const char* kDialogueKey = "Dialogue";

// Writes `surface` to `path` as a PNG (see PngEncoder.h) with the text chunks "Background" and
// "Dialogue" (iTXt, UTF-8), each only when its command is not empty; QImage::text() reads them.
// The file appears complete or not at all (written under a temporary name, then renamed over
// `path`). Raises "cannot write PATH: REASON". Safe on any thread: it shares no state.
void SavePreviewPicture(const Surface16& surface, const std::string& path, const std::string& background,
                        const std::string& dialogue);

// Whether the file at `path` is a PNG that carries a "Background" or "Dialogue" text chunk as
// SavePreviewPicture writes it: a picture this program made, which a storyboard may replace or
// remove. Reads only the chunks before the image data; false for anything else or what cannot be
// read.
bool CarriesPreviewTexts(const std::string& path);

}  // namespace pellomir
