// Where the program's windows appear on the screen. Rectangles are frames (the title bar and
// borders a window manager adds included), in screen coordinates.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

namespace pellomir {

// The frame rectangle for a new window that would like to be `wanted` large and can do with
// `least`, within `available`, where it covers the least of `others` (the program's windows,
// the editor first):
//   1. on the free area beside one of them: left, right, below (then above), narrowed or lowered
//      to the room there down to `least`, as long as that window on its side and as wide as it
//      below or above, so that the two line up;
//   2. else where it covers the least, as small as `least`, along the screen's edges and theirs.
// Covering any of `keepClear` (the preview's dialogue window, the editor's controls) counts
// before any other covering. Among places that cover as little, the larger window wins, then the
// earlier place in the order above. Sizes are frame sizes; the result always lies inside
// `available`.
QRect PlaceLeastCovering(QSize wanted, QSize least, const QRect& available, const std::vector<QRect>& others,
                         const std::vector<QRect>& keepClear = {});

// `frame` moved, then shrunk, as little as it takes to lie inside `room` (on a screen smaller than
// the window, its top left stays in sight).
QRect FrameInside(const QRect& frame, const QRect& room);

// Keeps the whole frame of top-level `window` inside its screen's available area: now, and once
// more when the window manager has framed it (until then a window knows no title bar, and a fit
// made without it leaves the bottom of the window off the screen). `placeWhenFramed`, if any, runs
// first then, for a place worked out from the frame's true size.
void KeepFrameOnScreen(QWidget& window, std::function<void()> placeWhenFramed = {});

// What a new window should leave in sight of the editor window, in screen coordinates: the
// preview's dialogue window (the band at its bottom) and the controls below the preview.
std::vector<QRect> EditorKeepClear(const QWidget& editor);

// Places the new top-level `window` by PlaceLeastCovering on the editor's screen, among the
// program's other visible windows (`editor` first), with frame sizes `wanted` and `least` less
// the frame; its frame is taken to be the editor's until the window manager has framed it.
void PlaceNewWindow(QWidget& window, const QWidget& editor, QSize wanted, QSize least);

// The frame a window manager adds around `window`: known once it has framed it, else none.
QMargins FrameMarginsOf(const QWidget& window);

}  // namespace pellomir
