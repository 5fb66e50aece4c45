// textDocument/codeAction on a background or dialogue line: "Show in Pellomir", which shows the
// line's scene as the editor holds it in the running window (the command pellomir.showLine).
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

inline constexpr const char* kShowLineCommand = "pellomir.showLine";
inline constexpr const char* kShowLineTitle = "Show in Pellomir";

Json CodeActions(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
