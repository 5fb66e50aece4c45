/*
 * Checks a dialogue line before the game shows it. The text is laid out with DialogueTextLines,
 * and the lines below the window's height are counted. The check also notes which shown lines are
 * cut at the right edge and finds the first character outside code page 932 in the name and in the
 * text. DescribeTextCheck turns the resulting TextCheck into a short summary, and HasWarnings says
 * whether any part of it differs from what was written.
 */
#include "app/scene/TextCheck.h"

#include <algorithm>

#include "app/scene/TextPainter.h"
#include "platform/Cp932.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

// Lines whose every row lies inside the rectangle, and whether one more shows in part.
constexpr int kWholeLines = kDialogueTextHeight / kDialogueLineHeight;
// For example, a 70 px height with 15 px lines would give 4 whole lines and a fifth shown only in
// part.
constexpr bool kPartLine = kDialogueTextHeight % kDialogueLineHeight != 0;

QString CodePoint(const std::string& character)
{
    const QList<uint> units = QString::fromStdString(character).toUcs4();
    // The first code point, in at least four upper-case hex digits: "é" gives "U+00E9", and an
    // empty character gives "U+0000".
    return QStringLiteral("U+%1").arg(units.isEmpty() ? 0u : units.first(), 4, 16, QChar(u'0')).toUpper();
}

QString Unshowable(const char* where, const std::string& character)
{
    return QStringLiteral("The %1 holds “%2” (%3), which the game cannot show.")
        .arg(QString::fromLatin1(where), QString::fromStdString(character), CodePoint(character));
}

}  // namespace

TextCheck CheckDialogueText(const QString& name, const QString& text)
{
    TextCheck check;
    if (!text.isEmpty()) {
        check.laidOut = DialogueTextLines(text);
        const std::vector<DialogueTextLine>& lines = check.laidOut;
        check.lines = static_cast<int>(lines.size());
        // Only a line the window shows, whole or in part, can be cut at its right edge.
        const int shown = std::min(check.lines, kWholeLines + (kPartLine ? 1 : 0));
        for (int i = 0; i < shown; ++i)
            if (lines[static_cast<size_t>(i)].cutAtRight) check.cutAtRight.push_back(i + 1);
    }
    // Empty text lays out 0 lines and so never overflows. With 4 whole lines and a part line, 6
    // laid-out lines give cutOff 1 and notShown 1. Without a part line, every line beyond the
    // whole ones counts as not shown.
    const int beyond = check.lines - kWholeLines;
    if (beyond > 0) {
        check.cutOff = kPartLine ? 1 : 0;
        check.notShown = beyond - check.cutOff;
    }
    check.unshowableInName = FirstCharacterOutsideCp932(name.toStdString());
    check.unshowableInText = FirstCharacterOutsideCp932(text.toStdString());
    return check;
}

bool HasWarnings(const TextCheck& check)
{
    return check.notShown > 0 || check.cutOff > 0 || !check.cutAtRight.empty() || !check.unshowableInName.empty()
        || !check.unshowableInText.empty();
}

QString DescribeTextCheck(const TextCheck& check)
{
    QString summary = check.lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(check.lines);
    QStringList beyond;
    if (!check.cutAtRight.empty())
        beyond << QStringLiteral("the %1 cut at the right").arg(QString::fromStdString(Ordinals(check.cutAtRight)));
    // The line cut off is always the one just below the whole lines.
    if (check.cutOff) beyond << QStringLiteral("the %1 cut off").arg(QString::fromStdString(Ordinal(kWholeLines + 1)));
    if (check.notShown) beyond << QStringLiteral("%1 not shown").arg(check.notShown);
    if (!beyond.isEmpty()) summary += QStringLiteral(": ") + beyond.join(QStringLiteral(", "));
    if (!check.unshowableInName.empty()) summary += u'\n' + Unshowable("name", check.unshowableInName);
    if (!check.unshowableInText.empty()) summary += u'\n' + Unshowable("text", check.unshowableInText);
    return summary;
}

}  // namespace pellomir
