#include "app/lsp/Hover.h"

#include <algorithm>

#include "app/lsp/LineScene.h"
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

// The dialogue window written out: the name, then each line of the text as the window breaks it,
// numbered, with what the window does not show marked.
//
//     ドヴィク
//       1 │ Welcome, traveller!
//       5 ┆ the fifth line        ← cut off at the bottom
//       6 ✗ the sixth line        ← not shown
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
        if (cutAtRight && i < fit.fittingBytes.size()) shown = text.substr(0, fit.fittingBytes[i]) + "▕" + text.substr(fit.fittingBytes[i]);
        block += Format("\n%3d %s %s", number, mark, shown.c_str());
        if (number > whole + fit.cutOff) block += "   ← not shown";
        else if (number > whole) block += "   ← cut off at the bottom";
        else if (cutAtRight) block += "   ← cut at the right (▕)";
    }
    return block;
}

}  // namespace

std::string HoverMarkdown(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services)
{
    const LineScene scene = SceneOfHeldLine(script, line, game, services);
    std::string what = scene.dialogue ? "Dialogue · " + scene.speakerDescription + " · " + scene.mapDescription
                                      : "Background · " + scene.mapDescription;
    std::string markdown = MarkdownEscaped(what);
    if (scene.dialogue && scene.fit && !scene.fit->lineTexts.empty()) {
        const TextFit& fit = *scene.fit;
        const std::string block = WindowText(*scene.dialogue, fit);
        const std::string fence = FenceFor(block);
        markdown += "\n\n" + fence + "text\n" + block + "\n" + fence + "\n\n";
        markdown += fit.cutOff == 0 && fit.notShown == 0 && fit.cutAtRight.empty()
            ? Format("The text fits (%d line%s).", fit.lines, fit.lines == 1 ? "" : "s")
            : Format("The text does not fit: %d lines.", fit.lines);
    } else if (scene.dialogue && !scene.dialogue->name.empty()) {
        markdown += "\n\n" + MarkdownEscaped(scene.dialogue->name);
    }
    markdown += "\n\n" + PictureMarkdown(Format("scene of line %zu", line + 1), scene.picture);
    return markdown;
}

}  // namespace pellomir
