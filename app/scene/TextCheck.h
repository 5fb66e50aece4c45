// What a writer needs to know about a dialogue line before the game shows it: how many lines the
// text fills in the dialogue window, how many of them the window cannot show, and whether the
// name or the text holds a character the game's text encoding (code page 932) cannot hold.
#pragma once

#include <QString>

#include "app/scene/TextPainter.h"

#include <string>
#include <vector>

namespace pellomir {

struct TextCheck {
    int lines = 0;      // lines the text fills, laid out as the preview lays it out
    int cutOff = 0;     // lines shown only in part at the window's bottom edge (0 or 1)
    int notShown = 0;   // lines below the window
    std::vector<int> cutAtRight;  // the shown lines (1-based) holding a word wider than the window
    std::vector<DialogueTextLine> laidOut;  // the lines as the window lays them out
    std::string unshowableInName;  // the first character outside code page 932, or empty
    std::string unshowableInText;
};

// `text` has its lines separated by CR LF, as the memo gives it to the dialogue command.
TextCheck CheckDialogueText(const QString& name, const QString& text);

// Whether the check found anything the game will show otherwise than written.
bool HasWarnings(const TextCheck& check);

// One or two short lines for the window: "3 lines", "6 lines: the 5th cut off, 1 not shown",
// "2 lines: the 2nd cut at the right", and a warning naming the first character the game cannot
// show.
QString DescribeTextCheck(const TextCheck& check);

}  // namespace pellomir
