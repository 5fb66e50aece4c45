// Folding: each heading's act (to the next heading), each background's scene (to the next
// background or heading), and each run of two or more comment lines. Whole lines only, so every
// client folds them alike; blank lines at a range's end stay outside it.
#pragma once

#include "app/lsp/Feature.h"

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"

namespace pellomir {

nlohmann::json FoldingRangesOf(const OpenScript& script);

// textDocument/foldingRange.
Json FoldingRanges(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
