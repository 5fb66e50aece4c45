// What a feature of the server is: a function of one open script's snapshot (or of the whole
// session, for what spans documents) and the scene core, returning the protocol's value. A
// feature is a file of its own with its function, and one line in the dispatch table
// (Dispatch.cpp); features never include each other.
//
//   DocumentFeature   textDocument/... requests: the snapshot of params.textDocument.uri
//   SessionFeature    requests about no one document (workspace/symbol)
//   CommandFeature    workspace/executeCommand: the command's arguments
#pragma once

#include <functional>
#include <string>

#include "app/lsp/DocumentStore.h"
#include "app/lsp/FollowMode.h"
#include "app/lsp/Protocol.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"
#include "app/lsp/WorkspaceSymbols.h"

namespace pellomir {

// What goes to the client besides an answer: notifications, and requests whose answers the
// server does not wait for (window/showDocument).
struct Outbox {
    std::function<void(const std::string& method, Json params)> notify;
    std::function<void(const std::string& method, Json params)> request;

    // A message for the writer (window/showMessage): 1 error, 2 warning, 3 information.
    void ShowMessage(int type, const std::string& message) const
    {
        notify("window/showMessage", {{"type", type}, {"message", message}});
    }
};

// The scene core and the session as a feature sees them.
struct FeatureContext {
    ServerGame& game;
    SceneServices& services;
    const ClientOptions& client;
    const DocumentStore& documents;
    const Outbox& outbox;
    FollowMode& follow;             // where the cursor rests, for the window (follow mode)
    WorkspaceSymbolIndex& symbols;  // the scripts of the editor's folders, read once
};

using DocumentFeature = Json (*)(const DocumentSnapshot& document, const Json& params, FeatureContext& context);
using SessionFeature = Json (*)(const Json& params, FeatureContext& context);
using CommandFeature = Json (*)(const Json& arguments, FeatureContext& context);

// A request's line of the dispatch table: its method, its handler, and what the server says it
// offers in `initialize` (a member of ServerCapabilities; none when `capability` is null).
struct Route {
    Route(const char* name, DocumentFeature feature, const char* offered = nullptr, Json value = true)
        : method(name), onDocument(feature), capability(offered), offer(std::move(value))
    {
    }
    Route(const char* name, SessionFeature feature, const char* offered = nullptr, Json value = true)
        : method(name), onSession(feature), capability(offered), offer(std::move(value))
    {
    }
    const char* method;
    DocumentFeature onDocument = nullptr;
    SessionFeature onSession = nullptr;
    const char* capability;
    Json offer;
};

// A command's line of the table: its name (offered in executeCommandProvider) and its handler.
struct CommandRoute {
    const char* command;
    CommandFeature feature;
};

// The dispatch tables (Dispatch.cpp).
const std::vector<Route>& RequestRoutes();
const std::vector<CommandRoute>& CommandRoutes();

}  // namespace pellomir
