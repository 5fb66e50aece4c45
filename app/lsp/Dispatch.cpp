// The dispatch tables: each request the server answers, and each command it runs, one line each.
#include "app/lsp/CodeActions.h"
#include "app/lsp/Completion.h"
#include "app/lsp/DocumentHighlight.h"
#include "app/lsp/DocumentSymbols.h"
#include "app/lsp/Feature.h"
#include "app/lsp/FoldingRanges.h"
#include "app/lsp/Hover.h"
#include "app/lsp/InlayHints.h"
#include "app/lsp/References.h"
#include "app/lsp/SemanticTokens.h"
#include "app/lsp/SignatureHelp.h"
#include "app/lsp/WorkspaceSymbols.h"
#include "app/lsp/ShowLine.h"

namespace pellomir {

// Each route names a request method, the function that answers it, the capability key it
// advertises and that capability's options; the semanticTokens/range entry carries no capability
// key of its own.
const std::vector<Route>& RequestRoutes()
{
    // The table is a function-local static, so it is built on first use and shared by every later
    // call.
    static const std::vector<Route> routes = {
        {"textDocument/completion", Completion, "completionProvider",
         Json{{"triggerCharacters", {","}}, {"resolveProvider", false}}},
        {"textDocument/hover", Hover, "hoverProvider"},
        {"textDocument/documentSymbol", DocumentSymbols, "documentSymbolProvider"},
        {"textDocument/codeAction", CodeActions, "codeActionProvider",
         Json{{"codeActionKinds", {"quickfix", kShowLineKind, kFollowKind, kOpenPictureKind}}}},
        {"textDocument/inlayHint", InlayHints, "inlayHintProvider"},
        {"textDocument/semanticTokens/full", SemanticTokensFull, "semanticTokensProvider", SemanticTokensOffer()},
        {"textDocument/semanticTokens/range", SemanticTokensRange},
        {"textDocument/foldingRange", FoldingRanges, "foldingRangeProvider"},
        {"textDocument/signatureHelp", SignatureHelp, "signatureHelpProvider",
         Json{{"triggerCharacters", {","}}, {"retriggerCharacters", {","}}}},
        {"textDocument/documentHighlight", DocumentHighlight, "documentHighlightProvider"},
        {"textDocument/references", References, "referencesProvider"},
        {"workspace/symbol", WorkspaceSymbols, "workspaceSymbolProvider"},
    };
    return routes;
}

// Maps each workspace command name to the function that runs it with the command's arguments.
const std::vector<CommandRoute>& CommandRoutes()
{
    static const std::vector<CommandRoute> commands = {
        {kShowLineCommand, ShowLine},
        {kFollowCommand, Follow},
        {kOpenPictureCommand, OpenPicture},
    };
    return commands;
}

}  // namespace pellomir
