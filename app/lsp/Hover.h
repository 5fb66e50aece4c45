// textDocument/hover on a background or dialogue line: its error, else what the line is and its
// scene (the last background line at or above it and its own dialogue) as the picture `render`
// draws, with a link to the picture's file, then its warnings.
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

Json Hover(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
