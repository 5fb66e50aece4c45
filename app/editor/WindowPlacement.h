// Where the program's two windows appear on the screen. Rectangles are frames (the title bar and
// borders a window manager adds included), in screen coordinates.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace pellomir {

// The script window's first place, covering as little of the editor as it can, inside `room`:
//   1. beside the editor, right then left, narrowed to the room there down to `minimum` width;
//   2. below it, lowered to the room there down to `minimum` height;
//   3. else over the right part of the editor's preview, at the screen's right edge, its bottom
//      above `controlsTop` (the character page's controls are never covered);
//   4. else (a screen too small for all of these) at the right edge of `room`, as large as fits.
// `preferred` and `minimum` are frame sizes.
QRect ScriptWindowPlace(const QRect& editorFrame, int controlsTop, const QRect& room, QSize preferred,
                        QSize minimum);

// `frame` moved, then shrunk, as little as it takes to lie inside `room` (on a screen smaller than
// the window, its top left stays in sight).
QRect FrameInside(const QRect& frame, const QRect& room);

// Keeps the whole frame of top-level `window` inside its screen's available area: now, and once
// more when the window manager has framed it (until then a window knows no title bar, and a fit
// made without it leaves the bottom of the window off the screen). `placeWhenFramed`, if any, runs
// first then, for a place worked out from the frame's true size.
void KeepFrameOnScreen(QWidget& window, std::function<void()> placeWhenFramed = {});

// The frame a window manager adds around `window`: known once it has framed it, else none.
QMargins FrameMarginsOf(const QWidget& window);

}  // namespace pellomir
