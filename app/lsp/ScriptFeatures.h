// What the server tells about an open script besides its diagnostics: completion where a command
// is typed, the scene of a line on hover, and the outline of its scenes. Each reads the held
// lines and the game; pictures come through SceneServices.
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

// The Markdown hover of a background or dialogue line without an error: what the line is, then
// its scene (the last background line at or above it and its own dialogue) as a picture, with a
// link to the picture's file.
std::string HoverMarkdown(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services);

// The name of the picture of a scene: a hash of the two commands and the identities of the files
// it reads (map, portrait archive, the dialogue window's frame), so the same scene is drawn once.
std::string SceneKey(const std::string& background, const std::string& dialogue, const std::string& files);

// Each background line a symbol with the dialogue lines after it as its children
// (DocumentSymbol), or the same flat with container names (SymbolInformation).
nlohmann::json SymbolsOf(const OpenScript& script, bool hierarchical, PositionEncoding encoding);

// Text shown as itself in Markdown.
std::string MarkdownEscaped(std::string_view text);

}  // namespace pellomir
