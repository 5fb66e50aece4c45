// Semantic tokens: every part of a script line (ScriptLineParts) as a token of the protocol's
// standard types, so an editor that takes them highlights a script without a grammar of its own:
// the character as a class, the portrait as an enum member, the name as a variable, the text as
// a string with its line breaks apart, the map, the coordinates as numbers, headings, comments,
// and the game's other commands as functions with their parameters.
#pragma once

#include "app/lsp/Feature.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"

namespace pellomir {

// The legend's token types, in the order the data's type numbers count them.
const std::vector<std::string>& SemanticTokenTypes();

// The tokens of lines [firstLine, endLine) (clamped to the document), encoded relative to each
// other as the protocol wants: line delta, start delta, length, type, modifiers.
std::vector<uint32_t> SemanticTokenData(const OpenScript& script, size_t firstLine, size_t endLine,
                                        PositionEncoding encoding);

// {"data": [...]} of those lines.
nlohmann::json SemanticTokensOf(const OpenScript& script, size_t firstLine, size_t endLine, PositionEncoding encoding);

// textDocument/semanticTokens/full and /range; the legend the server offers.
Json SemanticTokensFull(const DocumentSnapshot& document, const Json& params, FeatureContext& context);
Json SemanticTokensRange(const DocumentSnapshot& document, const Json& params, FeatureContext& context);
Json SemanticTokensOffer();

}  // namespace pellomir
