/*
 * Turns each message body into JSON-RPC answers and notifications. Handle parses the body,
 * Dispatch checks its shape and splits it into a notification or a request, and Request sends it
 * to initialize, shutdown, executeCommand or the feature route tables, turning each kind of
 * exception into an error code. The document notifications keep each OpenScript's text and the
 * DocumentStore's checked lines in step, and publish diagnostics after every change. Initialize
 * must come first: it picks the position encoding, records what the client supports and builds
 * game_, which later handlers dereference. Idle passes the resting cursor to the window through
 * SceneServices.
 */
#include "app/lsp/LanguageServer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/Uri.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"

#ifndef PELLOMIR_VERSION
// The fallback when the build gives no version; it is what serverInfo reports.
#define PELLOMIR_VERSION "0"
#endif

namespace pellomir {

namespace {

// True only when `list` is an array holding the exact string `name`; a missing member, a non-array
// or non-string items all give false.
bool HasOffer(const Json* list, const char* name)
{
    if (list == nullptr || !list->is_array()) return false;
    return std::any_of(list->begin(), list->end(), [&](const Json& item) { return item.is_string() && item == name; });
}

// A linear search of RequestRoutes in which the first match wins; nullptr makes Request throw
// MethodNotFound.
const Route* RouteOf(const std::string& method)
{
    for (const Route& route : RequestRoutes())
        if (method == route.method) return &route;
    return nullptr;
}

// One change of a didChange, read whole before any is made.
struct Change {
    std::string text;
    std::optional<std::pair<ClientPosition, ClientPosition>> range;
};

// Every change is read before the document is looked up or edited, so a malformed entry throws
// before any edit is made and no half-applied batch is left behind.
std::vector<Change> ChangesOf(const Json& params)
{
    const Json& changes = Member(params, "contentChanges");
    if (!changes.is_array()) throw ParamsError("contentChanges is not a list");
    std::vector<Change> read;
    read.reserve(changes.size());
    for (const Json& change : changes) {
        Change one{StringMember(change, "text"), std::nullopt};
        if (const Json* range = OptionalMember(change, "range"))
            one.range = {PositionOf(Member(*range, "start")), PositionOf(Member(*range, "end"))};
        read.push_back(std::move(one));
    }
    return read;
}

}  // namespace

LanguageServer::LanguageServer(LanguageServerOptions options, SceneServices& services, Send send)
    : options_(std::move(options)), services_(services), send_(std::move(send))
{
    // Features send through these lambdas, which capture `this`, so the outbox is only usable
    // while the server lives.
    outbox_.notify = [this](const std::string& method, Json params) { Notify(method, std::move(params)); };
    // The server's own request ids run "pellomir-1", "pellomir-2" and so on.
    outbox_.request = [this](const std::string& method, Json params) {
        // Answers to these come back as responses, which the dispatcher drops.
        send_(JsonText(Json{{"jsonrpc", "2.0"}, {"id", "pellomir-" + std::to_string(nextRequestId_++)},
                            {"method", method}, {"params", std::move(params)}}));
    };
}

LanguageServer::~LanguageServer() = default;

void LanguageServer::Respond(const Json& id, Json result)
{
    send_(JsonText(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void LanguageServer::RespondError(const Json& id, int code, const std::string& message)
{
    send_(JsonText(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
}

void LanguageServer::Notify(const std::string& method, Json params)
{
    send_(JsonText(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

void LanguageServer::LogMessage(const std::string& text)
{
    // Type 3 is the protocol's Info level.
    Notify("window/logMessage", {{"type", 3}, {"message", text}});
}

FeatureContext LanguageServer::Context()
{
    // Dereferences game_, so it is valid only after StartGame; Dispatch refuses requests before
    // initialize, so routes never reach it earlier.
    return {*game_, services_, client_, documents_, outbox_, follow_, symbols_};
}

void LanguageServer::Handle(std::string_view body)
{
    // With exceptions off, bad JSON comes back as a discarded value rather than a throw, and it is
    // answered with a null id.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) return RespondError(nullptr, kParseError, "the message is not JSON");
    if (message.is_array()) {
        // Batches are not part of this protocol: the shape is wrong.
        return RespondError(nullptr, kInvalidRequest, "a batch of messages is not taken");
    }
    Dispatch(message);
}

void LanguageServer::Dispatch(const Json& message)
{
    // A request's id is a number or a string; one that is there but null (or of another type)
    // makes an invalid request, answered with a null id, as is a message that is no object.
    const bool hasId = message.is_object() && message.contains("id");
    // For example, {"id":null,"method":"x"} gives hasId true and idValid false, so it is answered
    // with a null id and the id message. A message with no id at all is a notification.
    const Json* id = hasId ? &message["id"] : nullptr;
    const bool idValid = id == nullptr || id->is_string() || id->is_number_integer() || id->is_number_unsigned();
    const Json* method = OptionalMember(message, "method");
    if (!message.is_object() || !idValid || (method != nullptr && !method->is_string())) {
        return RespondError(id != nullptr && idValid ? *id : Json(nullptr), kInvalidRequest,
                            id != nullptr && !idValid ? "the request's id is neither a number nor a string"
                                                      : "the message is not a request or notification");
    }
    if (method == nullptr) return;  // a response (to a request of the server's): nothing waits for it
    const std::string name = method->get<std::string>();
    const Json* found = OptionalMember(message, "params");
    // Absent params read as an empty object, so required members are reported as missing by the
    // member readers.
    const Json params = found != nullptr ? *found : Json::object();

    if (id == nullptr) {
        // exit is honoured even before initialize; the status is 0 only if shutdown came first.
        if (name == "exit") {
            exitStatus_ = shutDown_ ? 0 : 1;
            return;
        }
        // Notifications that arrive before initialize are dropped without a word.
        if (!initialized_) return;
        try {
            // A notification gets no reply, so its failure can only go to the client's log.
            Notification(name, params);
        } catch (const std::exception& error) {
            LogMessage(name + ": " + error.what());
        }
        return;
    }
    // The order matters: before initialize every request but initialize is refused as not
    // initialized, and only then does the shutdown check run, which refuses every request, even a
    // second shutdown.
    if (!initialized_ && name != "initialize") return RespondError(*id, kServerNotInitialized, "the server is not initialized");
    if (shutDown_) return RespondError(*id, kInvalidRequest, "the server is shut down");
    try {
        // The specific handlers come before std::exception so that they match first; an uncaught
        // kind still gets kInternalError with the method named.
        Respond(*id, Request(name, params));
    } catch (const ParamsError& error) {
        RespondError(*id, kInvalidParams, error.what());
    } catch (const Json::exception& error) {
        RespondError(*id, kInvalidParams, error.what());
    } catch (const MethodNotFound& error) {
        RespondError(*id, kMethodNotFound, error.what());
    } catch (const RequestFailed& error) {
        RespondError(*id, kRequestFailed, error.what());
    } catch (const std::exception& error) {
        RespondError(*id, kInternalError, name + ": " + error.what());
    }
}

Json LanguageServer::Request(const std::string& method, const Json& params)
{
    if (method == "initialize") {
        // A second initialize is answered with kInvalidParams.
        if (initialized_) throw ParamsError("the server is initialized already");
        return Initialize(params);
    }
    if (method == "shutdown") {
        shutDown_ = true;
        // Shutdown answers null and keeps the documents; from now on Dispatch refuses requests and
        // only exit matters.
        return nullptr;
    }
    if (method == "workspace/executeCommand") return ExecuteCommand(params);
    const Route* route = RouteOf(method);
    if (route == nullptr) throw MethodNotFound(method);
    FeatureContext context = Context();
    // Session routes take no document; every other route needs textDocument.uri to name an open
    // document.
    if (route->onSession != nullptr) return route->onSession(params, context);
    const std::string uri = StringMember(Member(params, "textDocument"), "uri");
    const Document* document = documents_.Find(uri);
    if (document == nullptr) throw ParamsError("the document is not open: " + uri);
    // The snapshot carries the client's encoding, so features convert positions the way the client
    // counts them.
    return route->onDocument(DocumentSnapshot(*document, client_.encoding), params, context);
}

Json LanguageServer::ExecuteCommand(const Json& params)
{
    const std::string command = StringMember(params, "command");
    for (const CommandRoute& route : CommandRoutes()) {
        if (command != route.command) continue;
        const Json* arguments = OptionalMember(params, "arguments");
        FeatureContext context = Context();
        return route.feature(arguments != nullptr ? *arguments : Json::array(), context);
    }
    throw ParamsError("the command is not known: " + command);
}

void LanguageServer::Notification(const std::string& method, const Json& params)
{
    // Unknown notifications fall through and are ignored.
    if (method == "initialized") return Initialized();
    if (method == "textDocument/didOpen") return DidOpen(params);
    if (method == "textDocument/didChange") return DidChange(params);
    if (method == "textDocument/didClose") return DidClose(params);
    if (method == "textDocument/didSave") return DidSave(params);
    // $/cancelRequest: every request is answered before the next message is read, so there is
    // nothing left to cancel. Other notifications are not this server's.
}

Json LanguageServer::Initialize(const Json& params)
{
    if (!params.is_object()) throw ParamsError("the parameters are not an object");
    const Json* capabilities = OptionalMember(params, "capabilities");
    // Capabilities that are missing or not an object fall back to those already held.
    const Json& caps = capabilities != nullptr && capabilities->is_object() ? *capabilities : client_.capabilities;
    // UTF-8 when the client counts in it too: the held lines are UTF-8.
    const bool offered = HasOffer(Path(caps, {"general", "positionEncodings"}), "utf-8");
    const bool offeredOldStyle = HasOffer(OptionalMember(caps, "offsetEncoding"), "utf-8");
    client_.encoding = offered || offeredOldStyle ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    client_.snippets = Flag(caps, {"textDocument", "completion", "completionItem", "snippetSupport"});
    client_.hierarchicalSymbols = Flag(caps, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
    // Set when the member is present, whatever its value.
    client_.codeActionLiterals = Path(caps, {"textDocument", "codeAction", "codeActionLiteralSupport"}) != nullptr;
    client_.showDocument = Flag(caps, {"window", "showDocument", "support"});
    client_.capabilities = caps;
    symbols_.SetFolders(WorkspaceFoldersOf(params));
    // Only a non-empty string is taken as the client's game folder.
    if (const Json* given = Path(params, {"initializationOptions", "gameDir"}); given != nullptr && given->is_string()
        && !given->get<std::string>().empty())
        clientGameDir_ = given->get<std::string>();
    // Runs before initialized_ is set, so if StartGame throws, the server stays uninitialized and
    // initialize can be sent again.
    StartGame();
    initialized_ = true;

    const std::string encodingName = client_.encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16";
    Json commands = Json::array();
    for (const CommandRoute& route : CommandRoutes()) commands.push_back(route.command);
    // A save carries the text: a buffer written under another name (Neovim's :saveas) is known
    // by its new name from its first save on.
    Json offers = {{"positionEncoding", encodingName},
                   {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}}},
                   {"executeCommandProvider", {{"commands", commands}}}};
    for (const Route& route : RequestRoutes())
        if (route.capability != nullptr) offers[route.capability] = route.offer;
    Json result = {{"capabilities", std::move(offers)},
                   {"serverInfo", {{"name", "pellomir"}, {"version", PELLOMIR_VERSION}}}};
    // Echoed only to a client that asked in the older style.
    if (offeredOldStyle) result["offsetEncoding"] = encodingName;
    return result;
}

void LanguageServer::StartGame()
{
    // Stays empty when no folder is found, so ServerGame is built without a game and only syntax
    // is checked.
    std::string gameDir;
    noGameMessage_.clear();
    try {
        // The --game-dir option wins over the client's initializationOptions.gameDir.
        gameDir = services_.FindGameDir(options_.gameDir ? options_.gameDir : clientGameDir_);
    } catch (const std::exception& error) {
        // Named after the setting that chose the folder: that is where it is put right.
        const char* environment = std::getenv("PELLOMIR_GAME_DIR");
        // Names the first setting that is in force. For example, with neither option given and
        // $PELLOMIR_GAME_DIR set to "", nothing is named and the general hint follows.
        const char* chosenBy = options_.gameDir ? "--game-dir"
            : clientGameDir_                    ? "initializationOptions.gameDir"
            : environment != nullptr && environment[0] != '\0' ? "$PELLOMIR_GAME_DIR"
                                                                : nullptr;
        noGameMessage_ = std::string(error.what()) + " — without a game folder only the scripts' syntax is checked: ";
        noGameMessage_ += chosenBy != nullptr
            ? std::string("the folder is the one ") + chosenBy + " names; name the game folder there"
            : "set --game-dir, initializationOptions.gameDir or $PELLOMIR_GAME_DIR";
    }
    // Built on both paths, so game_ is never null once StartGame returns.
    game_ = std::make_unique<ServerGame>(gameDir, services_.NpcDefs(), services_.Measure());
}

void LanguageServer::Initialized()
{
    // Sent only after the client's initialized notification, at type 2 (Warning).
    if (!noGameMessage_.empty()) Notify("window/showMessage", {{"type", 2}, {"message", noGameMessage_}});
}

bool LanguageServer::ReloadWhenGameChanged()
{
    // Returns false without a game; otherwise it compares the folder's file identities now with
    // those recorded when the game was read.
    if (!game_ || !game_->HasGame()) return false;
    if (ReadGameFileIdentities(game_->GameDir()) == game_->Files()) return false;
    game_ = std::make_unique<ServerGame>(game_->GameDir(), services_.NpcDefs(), services_.Measure());
    // Every document is checked against the new game before any is published, because Publish
    // reads the checked lines.
    documents_.CheckAll(*game_);
    for (const auto& [uri, document] : documents_.All()) Publish(document);
    return true;
}

void LanguageServer::Publish(const Document& document)
{
    const DocumentSnapshot snapshot(document, client_.encoding);
    // The version lets the client drop diagnostics meant for an older text.
    Notify("textDocument/publishDiagnostics", {{"uri", snapshot.Uri()},
                                               {"version", snapshot.Script().Version()},
                                               {"diagnostics", PublishedDiagnostics(snapshot)}});
}

void LanguageServer::OpenDocument(const std::string& uri, const std::string& text, int64_t version)
{
    const std::string path = PathOfFileUri(uri);
    // A URI that is not a file gives an empty path, and then the options' encoding is kept; so it
    // is when FileEncoding cannot tell.
    ScriptEncoding encoding = options_.encoding;
    if (!path.empty())
        if (const auto told = services_.FileEncoding(path, options_.encoding)) encoding = *told;
    // Detect left unresolved falls back to UTF-8.
    if (encoding == ScriptEncoding::Detect) encoding = ScriptEncoding::Utf8;
    // A reopened document may be reported as unknown again.
    unknownReported_.erase(uri);
    Publish(documents_.Open(std::make_unique<OpenScript>(uri, path, encoding, version, text), *game_));
}

void LanguageServer::DidOpen(const Json& params)
{
    const Json& item = Member(params, "textDocument");
    OpenDocument(StringMember(item, "uri"), StringMember(item, "text"), IntegerMember(item, "version"));
}

void LanguageServer::DidChange(const Json& params)
{
    const Json& item = Member(params, "textDocument");
    const std::string uri = StringMember(item, "uri");
    const std::vector<Change> changes = ChangesOf(params);
    const Json* version = OptionalMember(item, "version");
    // A missing or non-integer version gives 0, used only when an unknown document is opened; a
    // known document keeps its old version (see the SetVersion step below).
    const int64_t newVersion = version != nullptr && version->is_number_integer() ? version->get<int64_t>() : 0;
    Document* document = documents_.Find(uri);
    if (document == nullptr) {
        // A text given whole (the last such change) opens the document as it now is; edits to a
        // text the server never had cannot be made. Either way the writer hears of it once, as
        // its diagnostics and hovers are missing or stale until the editor opens it again.
        const auto whole = std::find_if(changes.rbegin(), changes.rend(), [](const Change& c) { return !c.range; });
        // The document opens only when the last change is whole text. For example, [full, ranged]
        // is refused, because rbegin is the ranged change.
        if (whole == changes.rend() || whole != changes.rbegin()) {
            // insert returns true only the first time, so the message comes once per URI until the
            // URI is opened or closed.
            if (unknownReported_.insert(uri).second)
                Notify("window/showMessage",
                       {{"type", 2},
                        {"message", "Pellomir was not told that " + uri
                                        + " is open, so it is not checked: close and open it again (or save it)"}});
            throw ParamsError("the document is not open: " + uri);
        }
        OpenDocument(uri, whole->text, newVersion);
        // The text came from an edit, not from disk, so it counts as modified.
        documents_.Find(uri)->script->SetModified(true);
        return;
    }
    OpenScript& script = *document->script;
    try {
        for (const Change& change : changes) {
            const LineSplice splice = change.range
                ? script.Replace(change.range->first, change.range->second, change.text, client_.encoding)
                : script.Replace(change.text);
            // Each splice is checked at once, so the held lines track the text change by change.
            documents_.Check(*document, splice, *game_);
        }
    } catch (...) {
        // The text holds every change made so far; what the checker holds is made from it again,
        // so the two never drift apart.
        try {
            // Rechecks every line: the held count is replaced by the script's current count.
            documents_.Check(*document, {0, document->lines.size(), script.LineCount()}, *game_);
        } catch (...) {
            // If even that fails, the held lines are blanked to the script's line count, so the
            // store still matches the text.
            document->lines.assign(script.LineCount(), HeldLine{});
            document->sceneLines = 0;
        }
        Publish(*document);
        // The rethrown error reaches Dispatch's catch, which logs it, since a notification has no
        // reply.
        throw;
    }
    if (version != nullptr && version->is_number_integer()) script.SetVersion(newVersion);
    script.SetModified(true);
    Publish(*document);
}

void LanguageServer::DidClose(const Json& params)
{
    const std::string uri = StringMember(Member(params, "textDocument"), "uri");
    unknownReported_.erase(uri);
    // Follow mode forgets the URI even when the document was never open.
    follow_.Closed(uri);
    // Close returns false for a document that was not open, and then no empty diagnostics are
    // sent.
    if (!documents_.Close(uri)) return;
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

void LanguageServer::DidSave(const Json& params)
{
    const std::string uri = StringMember(Member(params, "textDocument"), "uri");
    const Json* text = OptionalMember(params, "text");
    Document* document = documents_.Find(uri);
    // A save that carries the text (as after a buffer is written under another name) opens a
    // document the server did not know, or brings a known one in step with the editor's.
    if (text != nullptr && text->is_string() && (document == nullptr || document->script->Text() != text->get<std::string>())) {
        // A known document keeps its version; an unknown one starts at 0.
        OpenDocument(uri, text->get<std::string>(), document != nullptr ? document->script->Version() : 0);
        return;
    }
    if (document == nullptr) throw ParamsError("the document is not open: " + uri);
    // A save without a differing text only clears the modified mark.
    document->script->SetModified(false);
}

void LanguageServer::Idle()
{
    // Take yields the cursor that waits, if one does; without one, or without a game, nothing is
    // sent.
    const auto cursor = follow_.Take();
    if (!cursor || !game_) return;
    const Document* document = documents_.Find(cursor->uri);
    // A cursor past the last line, left over from before an edit, is ignored.
    if (document == nullptr || cursor->line >= document->script->LineCount()) return;
    try {
        const DocumentSnapshot snapshot(*document, client_.encoding);
        // Cursor lines count from 0; the window's count from 1.
        ScriptJumpRequest request{document->script->Path(), static_cast<int64_t>(cursor->line) + 1,
                                  SceneOfLine(snapshot, cursor->line)};
        // A line above every scene has none: the window keeps what it shows.
        if (request.path.empty() || (request.scene->background.empty() && request.scene->dialogue.empty())) return;
        request.scene->follow = true;
        // The key joins path, line, scene texts and the unsaved mark; follow_.Shows decides from
        // it whether this request goes out.
        const std::string key = request.path + '\n' + std::to_string(request.line) + '\n' + request.scene->background
            + '\n' + request.scene->dialogue + (request.scene->saved ? "" : "\nunsaved");
        if (!follow_.Shows(key)) return;
        const std::string answer = services_.ShowLine(request, game_->GameDir());
        // A non-empty answer means the window did not show the line.
        if (!answer.empty()) follow_.NotShown();
        // The answer is shown to the writer only when NewProblem accepts it.
        if (follow_.NewProblem(answer)) Notify("window/showMessage", {{"type", 2}, {"message", answer}});
    } catch (const std::exception& error) {
        LogMessage(std::string("follow: ") + error.what());
    }
}

}  // namespace pellomir
