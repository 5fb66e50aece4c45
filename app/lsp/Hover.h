// The hover of a background or dialogue line: what the line is, the dialogue window as the game
// shows it written out as text (the name, the text's lines as the window breaks them, the lines
// it cuts marked), for editors in a terminal, and then the scene as a picture with a link to
// its file.
#pragma once

#include <cstddef>
#include <string>

#include "app/lsp/OpenScript.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"

namespace pellomir {

// Of line `line`, a background or dialogue line without an error. Raises what drawing raises.
std::string HoverMarkdown(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services);

}  // namespace pellomir
