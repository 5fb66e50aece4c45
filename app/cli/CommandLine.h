// The command line: one table of subcommands (render, storyboard, find-game, make-sample) with the
// usage text, --help and --version; everything else is the editor window's, which the caller
// supplies, so that the command line links no widget.
#pragma once

#include "app/scene/WindowOptions.h"

namespace pellomir {

// Shows the window until it is closed; returns the exit status.
using WindowCommand = int (*)(const WindowOptions& options);

int RunCommandLine(int argc, char** argv, WindowCommand runWindow);

}  // namespace pellomir
