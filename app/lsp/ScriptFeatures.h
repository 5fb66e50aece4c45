// What the server tells about an open script besides its diagnostics: completion where a command
// is typed, and the outline of its scenes. Each reads the held lines and the game; pictures come
// through SceneServices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"

namespace pellomir {

// The completion items at byte `offset` of line `line`: at a line's start the two command forms
// (snippets when the client takes them) and the character numbers; in a dialogue line's image
// field the portraits (pictures in their documentation) or the NPCs, in its name field the names
// the script gives that character, most used first; in a background line's map field the listed
// maps, in its view fields the map's centre.
nlohmann::json CompletionList(const OpenScript& script, size_t line, size_t offset, ServerGame& game,
                              SceneServices& services, bool snippets, PositionEncoding encoding);

// Each background line a symbol with the dialogue lines after it as its children
// (DocumentSymbol), or the same flat with container names (SymbolInformation).
nlohmann::json SymbolsOf(const OpenScript& script, bool hierarchical, PositionEncoding encoding);

}  // namespace pellomir
