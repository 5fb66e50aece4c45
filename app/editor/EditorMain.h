// The editor window as a program: the application, its face and style, the game folder, the
// scenario data and the window, until the window is closed.
#pragma once

namespace pellomir {

// `usage` is the command line's help text. Returns the exit status.
int RunEditorWindow(int argc, char** argv, const char* usage);

}  // namespace pellomir
