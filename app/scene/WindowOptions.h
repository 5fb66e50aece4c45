// What the command line hands the editor window: the options it read for it, in one place so
// that a new window option is one more field.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellomir {

struct WindowOptions {
    std::optional<std::string> gameDir;  // --game-dir as given; nullopt when left out
    std::optional<std::string> script;   // --script FILE[:LINE] as given
    // The program's path, then the toolkit's own options as given ("-style", "fusion"), for the
    // application object.
    std::vector<std::string> toolkitArguments;
};

}  // namespace pellomir
