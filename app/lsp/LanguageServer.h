// `pellomir lsp`'s dispatcher: takes one message body at a time (JSON-RPC 2.0), answers requests
// through the dispatch tables (Feature.h), follows the open scripts in the document store and
// publishes their diagnostics through `send`. Single-threaded; the caller frames the bodies
// (MessageReader) and owns the loop. Side effects go through SceneServices, so the same server
// runs in tests and in the fuzz target.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/lsp/DocumentStore.h"
#include "app/lsp/Feature.h"
#include "app/lsp/Protocol.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"
#include "app/scene/LanguageServerOptions.h"

namespace pellomir {

class LanguageServer {
public:
    using Send = std::function<void(const std::string& body)>;

    LanguageServer(LanguageServerOptions options, SceneServices& services, Send send);
    ~LanguageServer();

    // One message body as it came.
    void Handle(std::string_view body);

    // The exit status once `exit` came: 0 after `shutdown`, else 1.
    std::optional<int> ExitStatus() const { return exitStatus_; }

    // Whether the game's Map/ and TEX/ files changed since they were read; when they did, the
    // game is read again and every open script checked again.
    bool ReloadWhenGameChanged();

    // For the loop's messages: a line in the client's log (window/logMessage).
    void LogMessage(const std::string& text);

    // The loop calls this when no message waits to be read: follow mode tells the window where
    // the cursor rests now, after the burst of moves that brought it there.
    void Idle();

    PositionEncoding Encoding() const { return client_.encoding; }
    const DocumentStore& Documents() const { return documents_; }

private:
    void Dispatch(const Json& message);
    Json Request(const std::string& method, const Json& params);
    void Notification(const std::string& method, const Json& params);
    void Respond(const Json& id, Json result);
    void RespondError(const Json& id, int code, const std::string& message);
    void Notify(const std::string& method, Json params);
    FeatureContext Context();

    Json Initialize(const Json& params);
    void Initialized();
    void DidOpen(const Json& params);
    void DidChange(const Json& params);
    void DidClose(const Json& params);
    void DidSave(const Json& params);
    Json ExecuteCommand(const Json& params);

    void OpenDocument(const std::string& uri, const std::string& text, int64_t version);
    void Publish(const Document& document);
    void StartGame();

    LanguageServerOptions options_;
    SceneServices& services_;
    Send send_;
    Outbox outbox_;
    int64_t nextRequestId_ = 1;
    bool initialized_ = false;
    bool shutDown_ = false;
    std::optional<int> exitStatus_;
    ClientOptions client_;
    std::optional<std::string> clientGameDir_;
    std::string noGameMessage_;
    std::unique_ptr<ServerGame> game_;
    DocumentStore documents_;
    std::set<std::string> unknownReported_;
    FollowMode follow_;
    WorkspaceSymbolIndex symbols_;  // documents whose changes came unopened, told once
};

}  // namespace pellomir
