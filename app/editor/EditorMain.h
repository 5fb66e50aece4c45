// The editor window as a program: the application, its face and style, the game folder, the
// scenario data and the window, until the window is closed.
#pragma once

#include "app/scene/WindowOptions.h"

namespace pellomir {

// Returns the exit status: 1 when there is no display to show the window on.
int RunEditorWindow(const WindowOptions& options);

}  // namespace pellomir
