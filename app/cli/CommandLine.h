// The command line: `render`, `storyboard`, `make-sample`, `find-game`, --help and --version;
// everything else is the editor window's, which the caller supplies, so that the command line
// links no widget.
#pragma once

namespace pellomir {

using WindowCommand = int (*)(int argc, char** argv, const char* usage);

int RunCommandLine(int argc, char** argv, WindowCommand runWindow);

}  // namespace pellomir
