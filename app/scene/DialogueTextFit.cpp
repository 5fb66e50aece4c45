#include "app/scene/DialogueTextFit.h"

#include "app/scene/TextCheck.h"

namespace pellomir {

TextFit MeasureDialogueTextFit(const std::string& text)
{
    const TextCheck check = CheckDialogueText(QString(), QString::fromStdString(text));
    return {check.lines, check.cutOff, check.notShown, check.cutAtRight};
}

}  // namespace pellomir
