/*
 * Builds the code actions offered for a script line and carries out two of the commands they name.
 * CodeActions reads the start line of the asked range and offers quick fixes, showing the line's
 * scene, following the cursor and opening the scene's picture, depending on the line's kind, its
 * errors, whether a game is loaded and what the client supports; OnlyAsked then filters them by
 * `context.only`. Follow and OpenPicture run when the client sends back the commands that
 * CodeActions put in those actions.
 */
#include "app/lsp/CodeActions.h"

#include <algorithm>

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/FollowMode.h"
#include "app/lsp/QuickFixes.h"
#include "app/lsp/Uri.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

// Keeps the actions of the kinds a client asked for (`context.only`), or all of them.
Json OnlyAsked(Json actions, const Json& params)
{
    const Json* only = Path(params, {"context", "only"});
    if (only == nullptr || !only->is_array()) return actions;
    Json kept = Json::array();
    // An action without a kind is kept whatever was asked, so the bare commands sent to a client
    // without code action literals always pass.
    for (Json& action : actions) {
        const std::string kind = action.value("kind", "");
        const bool wanted = std::any_of(only->begin(), only->end(), [&](const Json& prefix) {
            if (!prefix.is_string()) return false;
            const std::string want = prefix.get<std::string>();
            // A kind matches a prefix exactly or as its dotted child: "quickfix" keeps
            // "quickfix.x" but not "quickfixes".
            return kind == want || kind.rfind(want + ".", 0) == 0;
        });
        if (wanted || !action.contains("kind")) kept.push_back(std::move(action));
    }
    return kept;
}

}  // namespace

Json CodeActions(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition start = PositionOf(Member(Member(params, "range"), "start"));
    // A start line outside the document yields no actions rather than an error.
    if (start.line < 0 || start.line >= static_cast<int64_t>(document.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(start.line);
    const bool literals = context.client.codeActionLiterals;
    // Quick fixes carry their edits, which only a client that takes code action literals applies.
    Json actions = literals ? QuickFixesOf(document, line, context.game) : Json::array();
    // Without literals the client gets the bare command; with them, a code action of `kind`
    // wrapping that same command, so OnlyAsked can filter it.
    const auto offer = [&](const char* title, const char* command, const char* kind, Json arguments) {
        Json call = {{"title", title}, {"command", command}, {"arguments", std::move(arguments)}};
        if (!literals) actions.push_back(std::move(call));
        else actions.push_back({{"title", title}, {"kind", kind}, {"command", std::move(call)}});
    };
    const Json at = {document.Uri(), static_cast<int64_t>(line)};
    const bool scene = document.Kind(line) != ScriptLineKind::Other;
    if (scene) offer(kShowLineTitle, kShowLineCommand, kShowLineKind, at);
    // Once following is on, it is offered on every line, as Unfollow, so the mode can be left from
    // a line that shows no scene.
    if (scene || context.follow.On())
        offer(context.follow.On() ? kUnfollowTitle : kFollowTitle, kFollowCommand, kFollowKind,
              {document.Uri(), static_cast<int64_t>(line), !context.follow.On()});
    if (scene && !document.HasError(line) && context.game.HasGame())
        offer(kOpenPictureTitle, kOpenPictureCommand, kOpenPictureKind, at);
    return OnlyAsked(std::move(actions), params);
}

Json Follow(const Json& arguments, FeatureContext& context)
{
    // [URI, line, on]: each may be left out; without `on` the mode turns over.
    const bool on = arguments.is_array() && arguments.size() >= 3 && arguments[2].is_boolean() ? arguments[2].get<bool>()
                                                                                             : !context.follow.On();
    context.follow.Set(on);
    // The cursor is placed only when turning on and the URI and a non-negative integer line were
    // both given; otherwise only the mode changes.
    if (on && arguments.is_array() && arguments.size() >= 2 && arguments[0].is_string() && arguments[1].is_number_integer()
        && arguments[1].get<int64_t>() >= 0)
        context.follow.CursorAt(arguments[0].get<std::string>(), static_cast<size_t>(arguments[1].get<int64_t>()));
    context.outbox.ShowMessage(3, on ? "Pellomir follows the cursor: the window shows the scene of the line the cursor rests on"
                                     : "Pellomir no longer follows the cursor");
    return on;
}

Json OpenPicture(const Json& arguments, FeatureContext& context)
{
    if (!arguments.is_array() || arguments.size() < 2 || !arguments[0].is_string() || !arguments[1].is_number_integer())
        throw ParamsError(std::string(kOpenPictureCommand) + " takes the document's URI and a line");
    const std::string uri = arguments[0].get<std::string>();
    const Document* document = context.documents.Find(uri);
    if (document == nullptr) throw ParamsError("the document is not open: " + uri);
    // The line is checked against this snapshot, read with the client's encoding, not against the
    // line number the action was built from.
    const DocumentSnapshot snapshot(*document, context.client.encoding);
    const int64_t line = arguments[1].get<int64_t>();
    if (line < 0 || line >= static_cast<int64_t>(snapshot.LineCount())) throw ParamsError("the line is out of range");
    const auto index = static_cast<size_t>(line);
    if (snapshot.Kind(index) == ScriptLineKind::Other || snapshot.HasError(index))
        throw RequestFailed("the line shows no scene");
    const std::string path = DrawLineScene(snapshot.Script(), index, context.game, context.services).picture;
    const std::string picture = FileUriOf(path);
    // A client that can show documents gets the picture opened outside the editor; any other is
    // told its path in a message.
    if (context.client.showDocument) context.outbox.request("window/showDocument", {{"uri", picture}, {"external", true}});
    else context.outbox.ShowMessage(3, "The scene's picture: " + path);
    return picture;
}

}  // namespace pellomir
