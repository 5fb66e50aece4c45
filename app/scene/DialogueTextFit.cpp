/*
 * Runs the window's dialogue text check on a UTF-8 text and copies its counts and flags into a
 * TextFit, with each laid-out line back in UTF-8.
 */
#include "app/scene/DialogueTextFit.h"

#include "app/scene/TextCheck.h"

namespace pellomir {

TextFit MeasureDialogueTextFit(const std::string& text)
{
    const TextCheck check = CheckDialogueText(QString(), QString::fromStdString(text));
    TextFit fit{check.lines, check.cutOff, check.notShown, check.cutAtRight, {}, {}};
    fit.lineTexts.reserve(check.laidOut.size());
    fit.fittingBytes.reserve(check.laidOut.size());
    for (const DialogueTextLine& line : check.laidOut) {
        fit.lineTexts.push_back(line.text.toStdString());
        // fitting counts UTF-16 units of the line, so it is turned into UTF-8 bytes: three fitting
        // Japanese characters give 9.
        fit.fittingBytes.push_back(line.cutAtRight ? static_cast<size_t>(line.text.left(line.fitting).toUtf8().size())
                                                   : fit.lineTexts.back().size());
    }
    return fit;
}

}  // namespace pellomir
