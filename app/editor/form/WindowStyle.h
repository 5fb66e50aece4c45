// The application's style with two changes for the editor's dense pages: a drop-down list drops
// below its box, in rows 12 pixels high, so its box and the controls above stay in sight and a long
// map list shows many rows at once (rather than a menu laid over the box with rows sized by the
// style); and a scroll bar with the focus marks it, so a person moving the view with the keys sees
// which bar takes them.
#pragma once

class QWidget;

namespace pellomir {

// Puts the style in place for the whole application, once; later calls do nothing. Called
// before the window's controls are made, so that nothing is polished twice.
void UseWindowStyle();

// Gives every window of the application the program's icon and names its desktop entry, so the
// window manager and the task bar show the program's own picture.
void UseWindowIcon();

// Names the desktop entry now and gives the icon once `window` has painted for the first time:
// decoding the picture, and finding the image readers to do it, is no part of the first picture,
// and a window manager takes an icon given after the window appeared as well.
void UseWindowIconOnceShown(QWidget& window);

}  // namespace pellomir
