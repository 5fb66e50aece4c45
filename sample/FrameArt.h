// The dialogue window of the sample game as ARGB4444 pictures: the frame along the preview's
// bottom edge (a translucent body with a name tab) and two small cursor pieces.
#pragma once

#include <cstdint>
#include <vector>

namespace pellomir {

struct ArgbPicture {
    int32_t width = 0, height = 0;
    std::vector<uint16_t> pixels;  // ARGB4444, row-major
};

// Drawn at x = 7 and bottom-aligned on the 800 x 480 preview: the name goes at (5, 6) of the
// picture and the text into (13, 26)..(770, 96).
inline constexpr int32_t FrameWidth = 786, FrameHeight = 98;

ArgbPicture DialogueFrame();
ArgbPicture CursorArrow();    // points right, for choices
ArgbPicture PageMarker();     // points down, "more text follows"

}  // namespace pellomir
