// textDocument/documentSymbol, the outline: each heading of the script (an act) holds the
// background lines below it, each background line (a scene) the dialogue lines after it. Every
// entry's name carries its line number, so equal lines stay apart in every editor's list.
// DocumentSymbol where the client takes it, else SymbolInformation with container names.
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

Json DocumentSymbols(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

}  // namespace pellomir
