// textDocument/completion: at a line's start the two command forms (snippets when the client
// takes them) and the character numbers; in a dialogue line's image field the portraits (pictures
// in their documentation) or the NPCs, in its name field the names the script gives that
// character, most used first; in a background line's map field the listed maps, in its view
// fields the map's centre.
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

Json Completion(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
