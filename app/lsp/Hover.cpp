#include "app/lsp/Hover.h"

#include <algorithm>

#include "app/lsp/FeatureSupport.h"
#include "platform/Format.h"

namespace pellomir {

Json Hover(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    const OpenScript& script = document.Script();
    if (position.line < 0 || position.line >= static_cast<int64_t>(script.LineCount())) return nullptr;
    const auto line = static_cast<size_t>(position.line);
    if (document.Kind(line) == ScriptLineKind::Other) return nullptr;
    const std::vector<PlacedDiagnostic> found = document.DiagnosticsOf(line);
    std::string markdown;
    const auto error = std::find_if(found.begin(), found.end(),
                                    [](const PlacedDiagnostic& d) { return d.severity == FindingSeverity::Error; });
    if (error != found.end()) {
        markdown = "**error:** " + MarkdownEscaped(error->message);
    } else {
        const DrawnScene scene = DrawLineScene(script, line, context.game, context.services);
        markdown = MarkdownEscaped(scene.what) + "\n\n" + PictureMarkdown(Format("scene of line %zu", line + 1), scene.picture);
        for (const PlacedDiagnostic& d : found) markdown += "\n\n**warning:** " + MarkdownEscaped(d.message);
    }
    return {{"contents", {{"kind", "markdown"}, {"value", markdown}}},
            {"range", document.RangeJson(line, 0, script.Line(line).size())}};
}

}  // namespace pellomir
