// Signature help while a command is typed: the form of the line's command, `bg,MAP,X,Y` or
// `CHARA,IMAGE,NAME,TEXT`, with the field the cursor is in as the active parameter.
#pragma once

#include "app/lsp/Feature.h"

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellomir {

// At byte `offset` of the UTF-8 `line`; null where the line is no scene command (yet).
nlohmann::json SignatureHelpAt(std::string_view line, size_t offset);

// textDocument/signatureHelp.
Json SignatureHelp(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
