/*
 * Checks the arguments of pellomir.showLine, builds a ScriptJumpRequest with the line counted from
 * 1, and hands it with the game folder to the services, which show it in the window. When the
 * editor holds the document, the request also carries the scene of that line taken from the held
 * text. Every failure is thrown as the request's error, and success returns null.
 */
#include "app/lsp/ShowLine.h"

#include <algorithm>

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/Uri.h"

namespace pellomir {

Json ShowLine(const Json& arguments, FeatureContext& context)
{
    if (!arguments.is_array() || arguments.size() < 2 || !arguments[0].is_string()
        || !(arguments[1].is_number_integer() || arguments[1].is_number_unsigned()))
        throw ParamsError("pellomir.showLine takes the document's URI and a line");
    const std::string uri = arguments[0].get<std::string>();
    // An unsigned JSON integer above INT64_MAX is clamped so the cast cannot wrap to a negative
    // number; the range check below then rejects it.
    const int64_t line = arguments[1].is_number_unsigned()
        ? static_cast<int64_t>(std::min<uint64_t>(arguments[1].get<uint64_t>(), INT64_MAX))
        : arguments[1].get<int64_t>();
    // The window counts lines from 1, up to the largest its request carries.
    if (line < 0 || line >= kMaxScriptJumpLine)
        throw ParamsError("the line is out of range (0 to " + std::to_string(kMaxScriptJumpLine - 1) + ")");
    // The scene stays unset unless the held document supplies it.
    ScriptJumpRequest request{PathOfFileUri(uri), line + 1, std::nullopt};
    if (request.path.empty()) throw RequestFailed("Pellomir shows only files: " + uri + " is not one");
    // Only a held document is checked against its line count; for a file that is not open, the
    // line is checked only against kMaxScriptJumpLine.
    if (const Document* held = context.documents.Find(uri)) {
        const DocumentSnapshot document(*held, context.client.encoding);
        if (static_cast<size_t>(line) >= document.LineCount())
            throw RequestFailed("the document has no line " + std::to_string(line + 1));
        request.scene = SceneOfLine(document, static_cast<size_t>(line));
    }
    if (const std::string problem = ScriptJumpProblem(request); !problem.empty())
        throw RequestFailed("cannot show " + request.path + " in Pellomir: " + problem);
    const std::string answer = context.services.ShowLine(request, context.game.GameDir());
    // A non-empty answer is the reason the window could not show the line.
    if (!answer.empty()) throw RequestFailed(answer);
    return nullptr;
}

}  // namespace pellomir
