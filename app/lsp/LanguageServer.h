// `pellomir lsp`'s dispatcher: takes one message body at a time (JSON-RPC 2.0), answers requests,
// follows the open scripts and publishes their diagnostics through `send`. Single-threaded; the
// caller frames the bodies (MessageReader) and owns the loop. Side effects go through
// SceneServices, so the same server runs in tests and in the fuzz target.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lsp/FollowMode.h"
#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"
#include "app/lsp/WorkspaceSymbols.h"
#include "app/scene/LanguageServerOptions.h"

namespace pellomir {

using Json = nlohmann::json;

// The JSON text of a value, with anything that is not UTF-8 replaced rather than refused.
std::string JsonText(const Json& value);

// The command the code action runs: the document's URI and the line (from 0).
inline constexpr const char* kShowLineCommand = "pellomir.showLine";
inline constexpr const char* kShowLineTitle = "Show in Pellomir";
// The kinds of the server's own code actions: none is an edit.
inline constexpr const char* kShowLineKind = "pellomir.show";
inline constexpr const char* kFollowKind = "pellomir.follow";
inline constexpr const char* kOpenPictureKind = "pellomir.picture";
// The command that asks the editor to open a line's scene picture: the document's URI and the line.
inline constexpr const char* kOpenPictureCommand = "pellomir.openPicture";
inline constexpr const char* kOpenPictureTitle = "Open the scene picture";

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

    PositionEncoding Encoding() const { return encoding_; }

private:
    struct HeldLine {
        ScriptLineKind kind = ScriptLineKind::Other;
        std::vector<LineDiagnostic> diagnostics;
    };
    struct Document {
        std::unique_ptr<OpenScript> script;
        std::vector<HeldLine> lines;
        size_t sceneLines = 0;  // background and dialogue lines
    };

    void Dispatch(const Json& message);
    Json Request(const std::string& method, const Json& params);
    void Notification(const std::string& method, const Json& params);
    void Respond(const Json& id, Json result);
    void RespondError(const Json& id, int code, const std::string& message);
    void Notify(const std::string& method, Json params);

    Json Initialize(const Json& params);
    void Initialized();
    void DidOpen(const Json& params);
    void DidChange(const Json& params);
    void DidClose(const Json& params);
    void DidSave(const Json& params);
    Json Completion(const Json& params);
    Json Hover(const Json& params);
    Json DocumentSymbols(const Json& params);
    Json CodeActions(const Json& params);
    Json ExecuteCommand(const Json& params);

    Document& DocumentOf(const Json& params);

    // The editor features' requests: each reads its parameters and hands a snapshot of the
    // document to its feature.
    struct PlaceInScript {
        const Document& document;
        size_t line;    // inside the document
        size_t offset;  // bytes into the line
    };
    std::optional<PlaceInScript> PlaceOf(const Json& params);
    std::pair<size_t, size_t> LinesOf(const Json& range) const;  // [first, end) of a range's lines
    std::vector<const OpenScript*> OpenScripts() const;
    Json InlayHints(const Json& params);
    Json SemanticTokens(const Json& params, bool ranged);
    Json SignatureHelp(const Json& params);
    Json DocumentHighlights(const Json& params);
    Json References(const Json& params);
    // The code actions of a line besides Show in Pellomir (`show`, null where there is none).
    Json EditorActions(const Document& document, size_t line, const Json& params, const Json& show);
    Json FollowCommand(const Json& arguments);
    Json OpenPictureCommand(const Json& arguments);
    void AskClient(const std::string& method, Json params);  // a request of the server's own
    void CheckLines(Document& document, LineSplice splice);
    void Publish(const Document& document);
    Json RangeOf(const OpenScript& script, size_t line, size_t begin, size_t end) const;
    void StartGame();

    LanguageServerOptions options_;
    SceneServices& services_;
    Send send_;
    bool initialized_ = false;
    bool shutDown_ = false;
    std::optional<int> exitStatus_;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    bool snippets_ = false;
    bool hierarchicalSymbols_ = false;
    bool codeActionLiterals_ = false;
    std::optional<std::string> clientGameDir_;
    std::string noGameMessage_;
    std::unique_ptr<ServerGame> game_;
    std::map<std::string, Document> documents_;

    bool showDocument_ = false;  // the client opens a file in another program when asked
    int64_t requestsSent_ = 0;
    FollowMode follow_;
    std::string followProblem_;  // why the window did not follow, said once
    WorkspaceSymbolIndex workspaceSymbols_;
};

}  // namespace pellomir
