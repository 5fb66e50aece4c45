#include "app/lsp/LanguageServer.h"

#include <algorithm>
#include <exception>

#include "app/lsp/DocumentHighlight.h"
#include "app/lsp/FoldingRanges.h"
#include "app/lsp/Hover.h"
#include "app/lsp/InlayHints.h"
#include "app/lsp/LineScene.h"
#include "app/lsp/QuickFixes.h"
#include "app/lsp/References.h"
#include "app/lsp/ScriptFeatures.h"
#include "app/lsp/SemanticTokens.h"
#include "app/lsp/SignatureHelp.h"
#include "app/lsp/Uri.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"

#ifndef PELLOMIR_VERSION
#define PELLOMIR_VERSION "0"
#endif

namespace pellomir {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// Parameters of the wrong shape: the request's error -32602 with this message.
class ParamsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const Json& Member(const Json& object, const char* name)
{
    if (!object.is_object()) throw ParamsError(Format("the parameters are not an object where %s is wanted", name));
    const auto found = object.find(name);
    if (found == object.end()) throw ParamsError(Format("%s is missing", name));
    return *found;
}

const Json* OptionalMember(const Json& object, const char* name)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string StringMember(const Json& object, const char* name)
{
    const Json& value = Member(object, name);
    if (!value.is_string()) throw ParamsError(Format("%s is not a string", name));
    return value.get<std::string>();
}

int64_t IntegerMember(const Json& object, const char* name)
{
    const Json& value = Member(object, name);
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), INT64_MAX));
    throw ParamsError(Format("%s is not an integer", name));
}

ClientPosition PositionOf(const Json& position)
{
    return {IntegerMember(position, "line"), IntegerMember(position, "character")};
}

bool HasOffer(const Json* list, const char* name)
{
    if (list == nullptr || !list->is_array()) return false;
    return std::any_of(list->begin(), list->end(), [&](const Json& item) { return item.is_string() && item == name; });
}

const Json* Path(const Json& object, std::initializer_list<const char*> names)
{
    const Json* at = &object;
    for (const char* name : names) {
        at = OptionalMember(*at, name);
        if (at == nullptr) return nullptr;
    }
    return at;
}

bool Flag(const Json& object, std::initializer_list<const char*> names)
{
    const Json* value = Path(object, names);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

std::string JsonText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

LanguageServer::LanguageServer(LanguageServerOptions options, SceneServices& services, Send send)
    : options_(std::move(options)), services_(services), send_(std::move(send))
{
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
    Notify("window/logMessage", {{"type", 3}, {"message", text}});
}

void LanguageServer::Handle(std::string_view body)
{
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
    const Json* id = OptionalMember(message, "id");
    const bool idValid = id == nullptr || id->is_string() || id->is_number_integer() || id->is_number_unsigned();
    const Json* method = OptionalMember(message, "method");
    if (!message.is_object() || !idValid || (method != nullptr && !method->is_string())) {
        return RespondError(id != nullptr && idValid ? *id : Json(nullptr), kInvalidRequest,
                            "the message is not a request or notification");
    }
    if (method == nullptr) return;  // a response to nothing the server asked: dropped
    const std::string name = method->get<std::string>();
    const Json* found = OptionalMember(message, "params");
    const Json params = found != nullptr ? *found : Json::object();

    if (id == nullptr) {
        if (name == "exit") {
            exitStatus_ = shutDown_ ? 0 : 1;
            return;
        }
        if (!initialized_) return;
        try {
            Notification(name, params);
        } catch (const std::exception& error) {
            LogMessage(name + ": " + error.what());
        }
        return;
    }
    if (!initialized_ && name != "initialize") return RespondError(*id, kServerNotInitialized, "the server is not initialized");
    if (shutDown_) return RespondError(*id, kInvalidRequest, "the server is shut down");
    try {
        Respond(*id, Request(name, params));
    } catch (const ParamsError& error) {
        RespondError(*id, kInvalidParams, error.what());
    } catch (const Json::exception& error) {
        RespondError(*id, kInvalidParams, error.what());
    } catch (const std::out_of_range&) {
        RespondError(*id, kMethodNotFound, "the method is not known: " + name);
    } catch (const std::exception& error) {
        RespondError(*id, kInternalError, error.what());
    }
}

Json LanguageServer::Request(const std::string& method, const Json& params)
{
    if (method == "initialize") {
        if (initialized_) throw ParamsError("the server is initialized already");
        return Initialize(params);
    }
    if (method == "shutdown") {
        shutDown_ = true;
        return nullptr;
    }
    if (method == "textDocument/completion") return Completion(params);
    if (method == "textDocument/hover") return Hover(params);
    if (method == "textDocument/documentSymbol") return DocumentSymbols(params);
    if (method == "textDocument/codeAction") return CodeActions(params);
    if (method == "workspace/executeCommand") return ExecuteCommand(params);
    if (method == "textDocument/inlayHint") return InlayHints(params);
    if (method == "textDocument/semanticTokens/full") return SemanticTokens(params, false);
    if (method == "textDocument/semanticTokens/range") return SemanticTokens(params, true);
    if (method == "textDocument/foldingRange") return FoldingRangesOf(*DocumentOf(params).script);
    if (method == "textDocument/signatureHelp") return SignatureHelp(params);
    if (method == "textDocument/documentHighlight") return DocumentHighlights(params);
    if (method == "textDocument/references") return References(params);
    if (method == "workspace/symbol") return workspaceSymbols_.Query(StringMember(params, "query"), OpenScripts(), encoding_);
    throw std::out_of_range(method);
}

void LanguageServer::Notification(const std::string& method, const Json& params)
{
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
    const Json none = Json::object();
    const Json& caps = capabilities != nullptr ? *capabilities : none;
    // UTF-8 when the client counts in it too: the held lines are UTF-8.
    const bool offered = HasOffer(Path(caps, {"general", "positionEncodings"}), "utf-8");
    const bool offeredOldStyle = HasOffer(OptionalMember(caps, "offsetEncoding"), "utf-8");
    encoding_ = offered || offeredOldStyle ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    snippets_ = Flag(caps, {"textDocument", "completion", "completionItem", "snippetSupport"});
    hierarchicalSymbols_ = Flag(caps, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
    codeActionLiterals_ = Path(caps, {"textDocument", "codeAction", "codeActionLiteralSupport"}) != nullptr;
    showDocument_ = Flag(caps, {"window", "showDocument", "support"});
    std::vector<std::string> folders;
    if (const Json* list = OptionalMember(params, "workspaceFolders"); list != nullptr && list->is_array()) {
        for (const Json& folder : *list)
            if (const Json* uri = OptionalMember(folder, "uri"); uri != nullptr && uri->is_string())
                if (std::string path = PathOfFileUri(uri->get<std::string>()); !path.empty()) folders.push_back(path);
    } else if (const Json* root = OptionalMember(params, "rootUri"); root != nullptr && root->is_string()) {
        if (std::string path = PathOfFileUri(root->get<std::string>()); !path.empty()) folders.push_back(path);
    }
    workspaceSymbols_.SetFolders(std::move(folders));
    if (const Json* given = Path(params, {"initializationOptions", "gameDir"}); given != nullptr && given->is_string()
        && !given->get<std::string>().empty())
        clientGameDir_ = given->get<std::string>();
    StartGame();
    initialized_ = true;

    const std::string encodingName = encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16";
    Json result = {
        {"capabilities",
         {{"positionEncoding", encodingName},
          {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
          {"completionProvider", {{"triggerCharacters", {","}}, {"resolveProvider", false}}},
          {"hoverProvider", true},
          {"documentSymbolProvider", true},
          {"codeActionProvider", {{"codeActionKinds", {"quickfix", kShowLineKind, kFollowKind, kOpenPictureKind}}}},
          {"executeCommandProvider", {{"commands", {kShowLineCommand, kFollowCommand, kOpenPictureCommand}}}},
          {"inlayHintProvider", true},
          {"semanticTokensProvider",
           {{"legend", {{"tokenTypes", SemanticTokenTypes()}, {"tokenModifiers", Json::array()}}},
            {"range", true},
            {"full", true}}},
          {"foldingRangeProvider", true},
          {"signatureHelpProvider", {{"triggerCharacters", {","}}, {"retriggerCharacters", {","}}}},
          {"documentHighlightProvider", true},
          {"referencesProvider", true},
          {"workspaceSymbolProvider", true}}},
        {"serverInfo", {{"name", "pellomir"}, {"version", PELLOMIR_VERSION}}},
    };
    if (offeredOldStyle) result["offsetEncoding"] = encodingName;
    return result;
}

void LanguageServer::StartGame()
{
    std::string gameDir;
    noGameMessage_.clear();
    try {
        gameDir = services_.FindGameDir(options_.gameDir ? options_.gameDir : clientGameDir_);
    } catch (const std::exception& error) {
        noGameMessage_ = std::string(error.what())
            + " — without a game folder only the scripts' syntax is checked: set --game-dir, "
              "initializationOptions.gameDir or $PELLOMIR_GAME_DIR";
    }
    game_ = std::make_unique<ServerGame>(gameDir, services_.NpcDefs(), services_.Measure());
}

void LanguageServer::Initialized()
{
    if (!noGameMessage_.empty()) Notify("window/showMessage", {{"type", 2}, {"message", noGameMessage_}});
}

bool LanguageServer::ReloadWhenGameChanged()
{
    if (!game_ || !game_->HasGame()) return false;
    if (ReadGameFileIdentities(game_->GameDir()) == game_->Files()) return false;
    game_ = std::make_unique<ServerGame>(game_->GameDir(), services_.NpcDefs(), services_.Measure());
    for (auto& [uri, document] : documents_) {
        CheckLines(document, {0, document.lines.size(), document.script->LineCount()});
        Publish(document);
    }
    return true;
}

LanguageServer::Document& LanguageServer::DocumentOf(const Json& params)
{
    const std::string uri = StringMember(Member(params, "textDocument"), "uri");
    const auto found = documents_.find(uri);
    if (found == documents_.end()) throw ParamsError("the document is not open: " + uri);
    return found->second;
}

void LanguageServer::CheckLines(Document& document, LineSplice splice)
{
    const OpenScript& script = *document.script;
    auto& lines = document.lines;
    splice.first = std::min(splice.first, lines.size());
    splice.removed = std::min(splice.removed, lines.size() - splice.first);
    const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(splice.first);
    for (auto at = begin; at != begin + static_cast<std::ptrdiff_t>(splice.removed); ++at) {
        document.sceneLines -= at->kind != ScriptLineKind::Other;
    }
    std::vector<HeldLine> inserted(splice.inserted);
    for (size_t i = 0; i < splice.inserted; ++i) {
        const size_t index = splice.first + i;
        const std::string& line = script.Line(index);
        HeldLine& held = inserted[i];
        held.kind = ClassifyScriptLine(TrimScriptBlanks(line));
        held.diagnostics = DiagnoseLine(game_->Checker(), line, index, script.Encoding());
        if (!game_->HasGame()) KeepSyntaxFindings(line, held.diagnostics);
        document.sceneLines += held.kind != ScriptLineKind::Other;
    }
    lines.erase(begin, begin + static_cast<std::ptrdiff_t>(splice.removed));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(splice.first), std::make_move_iterator(inserted.begin()),
                 std::make_move_iterator(inserted.end()));
}

Json LanguageServer::RangeOf(const OpenScript& script, size_t line, size_t begin, size_t end) const
{
    const std::string& text = script.Line(line);
    const auto position = [&](size_t offset) {
        return Json{{"line", line}, {"character", UnitsBefore(text, offset, encoding_)}};
    };
    return {{"start", position(begin)}, {"end", position(end)}};
}

void LanguageServer::Publish(const Document& document)
{
    const OpenScript& script = *document.script;
    Json diagnostics = Json::array();
    // A script without a scene command, once it holds anything: what `check` says of it.
    if (document.sceneLines == 0) {
        size_t nonBlank = 0;
        for (size_t i = 0; i < script.LineCount(); ++i) nonBlank += !TrimScriptBlanks(script.Line(i)).empty();
        if (nonBlank > 0) {
            // Worded as `check` words it; a script of ASCII text alone tells no encoding.
            bool ascii = true;
            for (size_t i = 0; i < script.LineCount() && ascii; ++i) ascii = IsAscii(script.Line(i));
            const ScriptEncoding told = ascii ? ScriptEncoding::Detect : script.Encoding();
            // The protocol counts an empty line after a final line end; a script's reader does not.
            size_t lines = script.LineCount();
            if (lines > 1 && script.Line(lines - 1).empty()) --lines;
            diagnostics.push_back(
                {{"range", RangeOf(script, 0, 0, script.Line(0).size())},
                 {"severity", 1},
                 {"source", "pellomir"},
                 {"message", "the script " + NoSceneCommand(static_cast<int64_t>(lines), told)}});
            }
    }
    for (size_t i = 0; i < document.lines.size(); ++i) {
        for (const LineDiagnostic& d : document.lines[i].diagnostics) {
            diagnostics.push_back({{"range", RangeOf(script, i, d.begin, d.end)},
                                   {"severity", d.severity == FindingSeverity::Error ? 1 : 2},
                                   {"source", "pellomir"},
                                   {"message", d.message}});
        }
    }
    Notify("textDocument/publishDiagnostics",
           {{"uri", script.Uri()}, {"version", script.Version()}, {"diagnostics", std::move(diagnostics)}});
}

void LanguageServer::DidOpen(const Json& params)
{
    const Json& item = Member(params, "textDocument");
    const std::string uri = StringMember(item, "uri");
    const std::string text = StringMember(item, "text");
    const int64_t version = IntegerMember(item, "version");
    const std::string path = PathOfFileUri(uri);
    ScriptEncoding encoding = options_.encoding;
    if (!path.empty())
        if (const auto told = services_.FileEncoding(path, options_.encoding)) encoding = *told;
    if (encoding == ScriptEncoding::Detect) encoding = ScriptEncoding::Utf8;
    Document document;
    document.script = std::make_unique<OpenScript>(uri, path, encoding, version, text);
    CheckLines(document, {0, 0, document.script->LineCount()});
    const auto [at, added] = documents_.insert_or_assign(uri, std::move(document));
    Publish(at->second);
}

void LanguageServer::DidChange(const Json& params)
{
    Document& document = DocumentOf(params);
    const Json& changes = Member(params, "contentChanges");
    if (!changes.is_array()) throw ParamsError("contentChanges is not a list");
    OpenScript& script = *document.script;
    for (const Json& change : changes) {
        const std::string text = StringMember(change, "text");
        LineSplice splice;
        if (const Json* range = OptionalMember(change, "range"))
            splice = script.Replace(PositionOf(Member(*range, "start")), PositionOf(Member(*range, "end")), text, encoding_);
        else
            splice = script.Replace(text);
        CheckLines(document, splice);
    }
    if (const Json* version = Path(params, {"textDocument", "version"}); version != nullptr && version->is_number_integer())
        script.SetVersion(version->get<int64_t>());
    script.SetModified(true);
    Publish(document);
}

void LanguageServer::DidClose(const Json& params)
{
    const std::string uri = StringMember(Member(params, "textDocument"), "uri");
    follow_.Closed(uri);
    if (documents_.erase(uri) == 0) return;
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

void LanguageServer::DidSave(const Json& params)
{
    DocumentOf(params).script->SetModified(false);
}

Json LanguageServer::Completion(const Json& params)
{
    Document& document = DocumentOf(params);
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = *document.script;
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(position.line);
    return CompletionList(script, line, script.OffsetOf(position, encoding_), *game_, services_, snippets_, encoding_);
}

Json LanguageServer::Hover(const Json& params)
{
    Document& document = DocumentOf(params);
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = *document.script;
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return nullptr;
    const auto line = static_cast<size_t>(position.line);
    const HeldLine& held = document.lines[line];
    if (held.kind == ScriptLineKind::Other) return nullptr;
    std::string markdown;
    const auto error = std::find_if(held.diagnostics.begin(), held.diagnostics.end(),
                                    [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
    if (error != held.diagnostics.end()) {
        markdown = "**error:** " + MarkdownEscaped(error->message);
    } else {
        markdown = HoverMarkdown(script, line, *game_, services_);
        for (const LineDiagnostic& d : held.diagnostics) markdown += "\n\n**warning:** " + MarkdownEscaped(d.message);
    }
    return {{"contents", {{"kind", "markdown"}, {"value", markdown}}},
            {"range", RangeOf(script, line, 0, script.Line(line).size())}};
}

Json LanguageServer::DocumentSymbols(const Json& params)
{
    const Document& document = DocumentOf(params);
    return SymbolsOf(*document.script, hierarchicalSymbols_, encoding_);
}

Json LanguageServer::CodeActions(const Json& params)
{
    const Document& document = DocumentOf(params);
    const OpenScript& script = *document.script;
    const ClientPosition start = PositionOf(Member(Member(params, "range"), "start"));
    if (start.line < 0 || start.line >= static_cast<int64_t>(script.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(start.line);
    if (document.lines[line].kind == ScriptLineKind::Other) return EditorActions(document, line, params, nullptr);
    const Json command = {{"title", kShowLineTitle}, {"command", kShowLineCommand}, {"arguments", Json::array({script.Uri(), static_cast<int64_t>(line)})}};
    if (!codeActionLiterals_) return EditorActions(document, line, params, command);
    return EditorActions(document, line, params, {{"title", kShowLineTitle}, {"kind", kShowLineKind}, {"command", command}});
}

Json LanguageServer::ExecuteCommand(const Json& params)
{
    if (StringMember(params, "command") == kFollowCommand) return FollowCommand(Member(params, "arguments"));
    if (StringMember(params, "command") == kOpenPictureCommand) return OpenPictureCommand(Member(params, "arguments"));
    if (StringMember(params, "command") != kShowLineCommand) throw ParamsError("the command is not known");
    const Json& arguments = Member(params, "arguments");
    if (!arguments.is_array() || arguments.size() < 2 || !arguments[0].is_string()
        || !(arguments[1].is_number_integer() || arguments[1].is_number_unsigned()))
        throw ParamsError("pellomir.showLine takes the document's URI and a line");
    const std::string uri = arguments[0].get<std::string>();
    const int64_t line = arguments[1].is_number_unsigned()
        ? static_cast<int64_t>(std::min<uint64_t>(arguments[1].get<uint64_t>(), INT64_MAX))
        : arguments[1].get<int64_t>();
    if (line < 0 || line >= INT32_MAX) throw ParamsError("the line is out of range");
    const std::string path = PathOfFileUri(uri);
    std::string answer;
    if (path.empty()) {
        answer = "Pellomir shows only files: " + uri + " is not one";
    } else {
        answer = services_.ShowLine(path, line + 1, game_ ? game_->GameDir() : std::string());
        const auto found = documents_.find(uri);
        if (answer.empty() && found != documents_.end() && found->second.script->Modified())
            answer = "the window shows the file as saved; this document has unsaved changes";
    }
    if (!answer.empty()) Notify("window/showMessage", {{"type", 2}, {"message", answer}});
    return answer.empty() ? Json(nullptr) : Json(answer);
}

// The editor features' requests.

std::optional<LanguageServer::PlaceInScript> LanguageServer::PlaceOf(const Json& params)
{
    const Document& document = DocumentOf(params);
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = *document.script;
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return std::nullopt;
    return PlaceInScript{document, static_cast<size_t>(position.line), script.OffsetOf(position, encoding_)};
}

std::pair<size_t, size_t> LanguageServer::LinesOf(const Json& range) const
{
    const ClientPosition start = PositionOf(Member(range, "start")), end = PositionOf(Member(range, "end"));
    // The end's line counts too: a range that ends inside a line shows part of it.
    return {static_cast<size_t>(std::max<int64_t>(start.line, 0)),
            static_cast<size_t>(std::clamp<int64_t>(end.line, -1, INT32_MAX) + 1)};
}

std::vector<const OpenScript*> LanguageServer::OpenScripts() const
{
    std::vector<const OpenScript*> scripts;
    scripts.reserve(documents_.size());
    for (const auto& [uri, document] : documents_) scripts.push_back(document.script.get());
    return scripts;
}

Json LanguageServer::InlayHints(const Json& params)
{
    const auto [first, end] = LinesOf(Member(params, "range"));
    return InlayHintsOf(*DocumentOf(params).script, first, end, *game_, encoding_);
}

Json LanguageServer::SemanticTokens(const Json& params, bool ranged)
{
    const OpenScript& script = *DocumentOf(params).script;
    const auto [first, end] = ranged ? LinesOf(Member(params, "range")) : std::pair<size_t, size_t>{0, script.LineCount()};
    return SemanticTokensOf(script, first, end, encoding_);
}

Json LanguageServer::SignatureHelp(const Json& params)
{
    const auto place = PlaceOf(params);
    if (!place) return nullptr;
    return SignatureHelpAt(place->document.script->Line(place->line), place->offset);
}

Json LanguageServer::DocumentHighlights(const Json& params)
{
    const auto place = PlaceOf(params);
    if (!place) return Json::array();
    follow_.CursorAt(place->document.script->Uri(), place->line);
    return HighlightsAt(*place->document.script, place->line, encoding_);
}

Json LanguageServer::References(const Json& params)
{
    const auto place = PlaceOf(params);
    if (!place) return Json::array();
    return ReferencesAt(OpenScripts(), *place->document.script, place->line, place->offset, encoding_);
}

Json LanguageServer::EditorActions(const Document& document, size_t line, const Json& params, const Json& show)
{
    const OpenScript& script = *document.script;
    Json actions = Json::array();
    // Quick fixes carry their edits, which only a client that takes code action literals applies.
    if (codeActionLiterals_) actions = QuickFixesOf(script, line, document.lines[line].diagnostics, *game_, encoding_);
    if (!show.is_null()) actions.push_back(show);
    const auto offer = [&](const char* title, const char* command, const char* kind, Json arguments) {
        Json call = {{"title", title}, {"command", command}, {"arguments", std::move(arguments)}};
        if (!codeActionLiterals_) actions.push_back(std::move(call));
        else actions.push_back({{"title", title}, {"kind", kind}, {"command", std::move(call)}});
    };
    const Json at = {script.Uri(), static_cast<int64_t>(line)};
    const bool scene = document.lines[line].kind != ScriptLineKind::Other;
    if (scene || follow_.On())
        offer(follow_.On() ? kUnfollowTitle : kFollowTitle, kFollowCommand, kFollowKind,
              {script.Uri(), static_cast<int64_t>(line), !follow_.On()});
    const bool drawable = scene && std::none_of(document.lines[line].diagnostics.begin(), document.lines[line].diagnostics.end(),
                                                [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
    if (drawable && game_->HasGame()) offer(kOpenPictureTitle, kOpenPictureCommand, kOpenPictureKind, at);

    // A client that asks for some kinds only gets those.
    const Json* only = Path(params, {"context", "only"});
    if (only == nullptr || !only->is_array()) return actions;
    Json kept = Json::array();
    for (Json& action : actions) {
        const std::string kind = action.value("kind", "");
        const bool wanted = std::any_of(only->begin(), only->end(), [&](const Json& prefix) {
            if (!prefix.is_string()) return false;
            const std::string want = prefix.get<std::string>();
            return kind == want || kind.rfind(want + ".", 0) == 0;
        });
        if (wanted || !action.contains("kind")) kept.push_back(std::move(action));
    }
    return kept;
}

Json LanguageServer::FollowCommand(const Json& arguments)
{
    // [URI, line, on]: each may be left out; without `on` the mode turns over.
    const bool on = arguments.is_array() && arguments.size() >= 3 && arguments[2].is_boolean() ? arguments[2].get<bool>()
                                                                                             : !follow_.On();
    follow_.Set(on);
    followProblem_.clear();
    if (on && arguments.is_array() && arguments.size() >= 2 && arguments[0].is_string() && arguments[1].is_number_integer()
        && arguments[1].get<int64_t>() >= 0)
        follow_.CursorAt(arguments[0].get<std::string>(), static_cast<size_t>(arguments[1].get<int64_t>()));
    Notify("window/showMessage",
           {{"type", 3},
            {"message", on ? "Pellomir follows the cursor: the window shows the scene of the line the cursor rests on"
                           : "Pellomir no longer follows the cursor"}});
    return on;
}

Json LanguageServer::OpenPictureCommand(const Json& arguments)
{
    if (!arguments.is_array() || arguments.size() < 2 || !arguments[0].is_string() || !arguments[1].is_number_integer())
        throw ParamsError(std::string(kOpenPictureCommand) + " takes the document's URI and a line");
    Document& document = DocumentOf({{"textDocument", {{"uri", arguments[0]}}}});
    const int64_t line = arguments[1].get<int64_t>();
    if (line < 0 || line >= static_cast<int64_t>(document.script->LineCount())) throw ParamsError("the line is out of range");
    const HeldLine& held = document.lines[static_cast<size_t>(line)];
    const auto error = std::find_if(held.diagnostics.begin(), held.diagnostics.end(),
                                    [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
    if (held.kind == ScriptLineKind::Other || error != held.diagnostics.end())
        throw ParamsError(error != held.diagnostics.end() ? error->message : "the line shows no scene");
    const std::string path = SceneOfHeldLine(*document.script, static_cast<size_t>(line), *game_, services_).picture;
    const std::string uri = FileUriOf(path);
    if (showDocument_) AskClient("window/showDocument", {{"uri", uri}, {"external", true}});
    else Notify("window/showMessage", {{"type", 3}, {"message", "The scene's picture: " + path}});
    return uri;
}

void LanguageServer::AskClient(const std::string& method, Json params)
{
    // The answer comes as a response to nothing the dispatcher waits for, and is dropped.
    send_(JsonText(Json{{"jsonrpc", "2.0"}, {"id", "pellomir-" + std::to_string(++requestsSent_)}, {"method", method},
                        {"params", std::move(params)}}));
}

void LanguageServer::Idle()
{
    const auto cursor = follow_.Take();
    if (!cursor) return;
    const auto found = documents_.find(cursor->uri);
    if (found == documents_.end()) return;
    try {
        const FollowedScene scene = FollowedSceneOf(*found->second.script, cursor->line);
        // A line above every scene has none to show: the window keeps what it shows.
        if ((scene.background.empty() && scene.dialogue.empty()) || !follow_.Shows(scene)) return;
        const std::string answer = services_.FollowScene(scene, game_->GameDir());
        if (answer.empty()) {
            followProblem_.clear();
            return;
        }
        follow_.NotShown();
        // Said once, not at every move of the cursor.
        if (answer != followProblem_) Notify("window/showMessage", {{"type", 2}, {"message", answer}});
        followProblem_ = answer;
    } catch (const std::exception& error) {
        LogMessage(std::string("follow: ") + error.what());
    }
}

}  // namespace pellomir
