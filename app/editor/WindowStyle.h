// The application's style with what the window's drop-down lists do on the system the window
// comes from: the list drops below its box, in rows 12 pixels high, rather than as a menu laid
// over the box with rows sized by the style; and a scroll bar with the focus marks it.
#pragma once

namespace pellomir {

// Puts the style in place for the whole application, once; later calls do nothing. Called
// before the window's controls are made, so that nothing is polished twice.
void UseWindowStyle();

// Gives every window of the application the program's icon and names its desktop entry, so the
// window manager and the task bar show the program's own picture.
void UseWindowIcon();

}  // namespace pellomir
