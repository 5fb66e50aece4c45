#include "app/lsp/CodeActions.h"

namespace pellomir {

Json CodeActions(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition start = PositionOf(Member(Member(params, "range"), "start"));
    if (start.line < 0 || start.line >= static_cast<int64_t>(document.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(start.line);
    if (document.Kind(line) == ScriptLineKind::Other) return Json::array();
    const Json command = {{"title", kShowLineTitle},
                          {"command", kShowLineCommand},
                          {"arguments", Json::array({document.Uri(), static_cast<int64_t>(line)})}};
    if (!context.client.codeActionLiterals) return Json::array({command});
    return Json::array({{{"title", kShowLineTitle}, {"kind", ""}, {"command", command}}});
}

}  // namespace pellomir
