// References across the open scripts: of a character (its number; for character 16 an NPC, by its
// id), of a portrait (the same character's same image), of a speaker's name, or of a map: each
// line that names the same, at the field that names it.
#pragma once

#include "app/lsp/Feature.h"

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"

namespace pellomir {

// At byte `offset` of line `line` of `script`; `scripts` are all the open ones (`script` among them).
nlohmann::json ReferencesAt(const std::vector<const OpenScript*>& scripts, const OpenScript& script, size_t line,
                            size_t offset, PositionEncoding encoding);

// textDocument/references, over every open script.
Json References(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
