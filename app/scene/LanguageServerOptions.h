// What `pellomir lsp` is started with: the command line reads it, the language server takes it.
#pragma once

#include <optional>
#include <string>

#include "app/scene/ScriptReader.h"

namespace pellomir {

struct LanguageServerOptions {
    std::optional<std::string> gameDir;               // --game-dir, as given
    ScriptEncoding encoding = ScriptEncoding::Detect;  // --encoding
};

}  // namespace pellomir
