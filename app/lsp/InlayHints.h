// Inlay hints that make a script's numbers readable: after a dialogue's `CHARA,IMAGE,` the
// character and the portrait (an NPC's name for character 16), after a background's `bg,MAP,`
// the map's file and size, and at a dialogue line's end how many lines the dialogue window shows
// of its text, or where the window cuts it.
#pragma once

#include "app/lsp/Feature.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"
#include "app/lsp/ServerGame.h"

namespace pellomir {

// The hints of lines [firstLine, endLine) (clamped to the document).
nlohmann::json InlayHintsOf(const OpenScript& script, size_t firstLine, size_t endLine, ServerGame& game,
                            PositionEncoding encoding);

// textDocument/inlayHint.
Json InlayHints(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
