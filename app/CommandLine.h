// The command line: the editor window, `render`, `storyboard`, `make-sample`, --help and --version.
#pragma once

namespace pellomir {

int RunCommandLine(int argc, char** argv);

}  // namespace pellomir
