/*
 * Computes whole-line folds in one pass over the lines' kinds, keeping the start of the open act,
 * scene and comment run. A virtual heading one past the last line closes all three at the end.
 * Trailing blank lines are dropped from each range, and a range must keep at least two lines.
 */
#include "app/lsp/FoldingRanges.h"

#include <optional>
#include <vector>

#include "app/lsp/ScriptLineParts.h"

namespace pellomir {

using Json = nlohmann::json;

Json FoldingRangesOf(const OpenScript& script)
{
    const size_t count = script.LineCount();
    std::vector<HeldLineKind> kinds(count);
    for (size_t i = 0; i < count; ++i) kinds[i] = KindOfHeldLine(script.Line(i));

    Json ranges = Json::array();
    // [start, before): back over blank lines, and only when something is left to fold.
    const auto add = [&](size_t start, size_t before, const char* kind) {
        size_t last = before;
        while (last > start + 1 && kinds[last - 1] == HeldLineKind::Blank) --last;
        if (last <= start + 1) return;
        Json range = {{"startLine", start}, {"endLine", last - 1}};
        if (kind != nullptr) range["kind"] = kind;
        ranges.push_back(std::move(range));
    };
    std::optional<size_t> act, scene, comments;
    for (size_t i = 0; i <= count; ++i) {
        const HeldLineKind kind = i < count ? kinds[i] : HeldLineKind::Heading;  // the end closes all
        if (comments && kind != HeldLineKind::Comment) {
            // A run ends at the first line that is not a comment; a single comment line is not
            // folded.
            if (i - *comments >= 2) add(*comments, i, "comment");
            comments.reset();
        }
        if (kind == HeldLineKind::Comment && !comments) comments = i;
        // A heading or background ends the open scene; comments and blank lines inside it do not.
        if (kind == HeldLineKind::Heading || kind == HeldLineKind::Background) {
            if (scene) add(*scene, i, "region");
            scene.reset();
        }
        if (kind == HeldLineKind::Heading) {
            if (act) add(*act, i, "region");
            act = i;
        }
        if (kind == HeldLineKind::Background) scene = i;
    }
    return ranges;
}

Json FoldingRanges(const DocumentSnapshot& document, const Json&, FeatureContext&)
{
    return FoldingRangesOf(document.Script());
}

}  // namespace pellomir
