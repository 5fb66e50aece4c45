// Document highlight: on a dialogue line, the speaker (character and portrait fields, and the
// name) of every dialogue line of the same character (for character 16, of the same NPC); on a
// background line, the map of every background on the same map. Editors ask for it when the
// cursor rests, which is also what carries follow mode to the server.
#pragma once

#include "app/lsp/Feature.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"

namespace pellomir {

nlohmann::json HighlightsAt(const OpenScript& script, size_t line, PositionEncoding encoding);

// textDocument/documentHighlight; it also tells follow mode where the cursor rests.
Json DocumentHighlight(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
