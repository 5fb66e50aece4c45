#include "app/lsp/Hover.h"

#include <algorithm>

#include "app/lsp/FeatureSupport.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

// A fence longer than any run of backticks in `text`, so the text cannot close it.
std::string FenceFor(const std::string& text)
{
    size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<size_t>(3, longest + 1), '`');
}

// The dialogue window written out for editors in a terminal: the name, then each line of the text
// as the window breaks it, numbered, with what the window does not show marked.
//
//     ドヴィク
//       1 │ Welcome, traveller!
//       5 ┆ the fifth line   ← cut off at the bottom
//       6 ✗ the sixth line   ← not shown
std::string WindowText(const DialogueCommandArgs& dialogue, const TextFit& fit)
{
    std::string block = dialogue.name.empty() ? std::string("(no name)") : dialogue.name;
    const int whole = fit.lines - fit.cutOff - fit.notShown;
    for (size_t i = 0; i < fit.lineTexts.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::string& text = fit.lineTexts[i];
        const bool cutAtRight = std::find(fit.cutAtRight.begin(), fit.cutAtRight.end(), number) != fit.cutAtRight.end();
        const char* mark = number <= whole ? "│" : number <= whole + fit.cutOff ? "┆" : "✗";
        std::string shown = text;
        if (cutAtRight && i < fit.fittingBytes.size())
            shown = text.substr(0, fit.fittingBytes[i]) + "▕" + text.substr(fit.fittingBytes[i]);
        block += Format("\n%3d %s %s", number, mark, shown.c_str());
        if (number > whole + fit.cutOff) block += "   ← not shown";
        else if (number > whole) block += "   ← cut off at the bottom";
        else if (cutAtRight) block += "   ← cut at the right (▕)";
    }
    return block;
}

}  // namespace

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
        markdown = MarkdownEscaped(scene.what);
        if (scene.dialogue && scene.fit && !scene.fit->lineTexts.empty()) {
            const std::string block = WindowText(*scene.dialogue, *scene.fit);
            const std::string fence = FenceFor(block);
            markdown += "\n\n" + fence + "text\n" + block + "\n" + fence;
        }
        markdown += "\n\n" + PictureMarkdown(Format("scene of line %zu", line + 1), scene.picture);
        for (const PlacedDiagnostic& d : found) markdown += "\n\n**warning:** " + MarkdownEscaped(d.message);
    }
    return {{"contents", {{"kind", "markdown"}, {"value", markdown}}},
            {"range", document.RangeJson(line, 0, script.Line(line).size())}};
}

}  // namespace pellomir
