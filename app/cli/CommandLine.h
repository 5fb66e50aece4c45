// The command line: one table of subcommands (render, storyboard, check, lsp, find-game,
// make-sample) with the usage text, --help and --version; everything else is the editor window's.
// The caller supplies the window and the language server, the front ends the command line only
// starts, so that it links neither.
#pragma once

#include "app/scene/LanguageServerOptions.h"
#include "app/scene/WindowOptions.h"

namespace pellomir {

// Shows the window until it is closed; returns the exit status.
using WindowCommand = int (*)(const WindowOptions& options);

// Serves the protocol on standard input and output until the client ends it; the exit status.
using LanguageServerCommand = int (*)(const LanguageServerOptions& options);

struct FrontEnds {
    WindowCommand window = nullptr;
    LanguageServerCommand languageServer = nullptr;
};

int RunCommandLine(int argc, char** argv, const FrontEnds& frontEnds);

}  // namespace pellomir
