// The dispatch tables: each request the server answers, and each command it runs, one line each.
#include "app/lsp/CodeActions.h"
#include "app/lsp/Completion.h"
#include "app/lsp/DocumentSymbols.h"
#include "app/lsp/Feature.h"
#include "app/lsp/Hover.h"
#include "app/lsp/ShowLine.h"

namespace pellomir {

const std::vector<Route>& RequestRoutes()
{
    static const std::vector<Route> routes = {
        {"textDocument/completion", Completion, "completionProvider",
         Json{{"triggerCharacters", {","}}, {"resolveProvider", false}}},
        {"textDocument/hover", Hover, "hoverProvider"},
        {"textDocument/documentSymbol", DocumentSymbols, "documentSymbolProvider"},
        {"textDocument/codeAction", CodeActions, "codeActionProvider"},
    };
    return routes;
}

const std::vector<CommandRoute>& CommandRoutes()
{
    static const std::vector<CommandRoute> commands = {
        {kShowLineCommand, ShowLine},
    };
    return commands;
}

}  // namespace pellomir
