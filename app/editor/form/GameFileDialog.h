// The question for the game's data file when the registry names no game folder: an open-file
// dialog that lists only files named Orlavane.dat. The program asks it twice at start-up (for the
// image archives, then for the map list); the first time, a message says why and what to pick.
#pragma once

#include <QString>

#include "scenario/FindGamePath.h"

namespace pellomir {

// What the questions of one start-up share: whether the person has been told why they are asked,
// and the folder of the last answer, where the next question opens.
struct GameFileQuestions {
    bool explained = false;
    QString lastAnswerFolder;
};

class GameFileDialog : public DataFilePrompt {
public:
    // Questions asked one after another share `questions`; without it, each dialog stands alone.
    explicit GameFileDialog(GameFileQuestions* questions = nullptr);

    // Before the first question of `questions`: the message that the game was not found, where it
    // was looked for, what to pick and that a second question follows; then the dialog.
    std::optional<std::string> AskForDataFile() override;

private:
    GameFileQuestions own_;
    GameFileQuestions& questions_;
};

// The message shown before the first question, from how the search went.
QString NoGameFoundNotice(const GameFolderSearch& search);

// Where the first question opens: the first Steam library's steamapps/common when it exists (the
// game is most likely there), else the home folder.
QString GameFileStartFolder();

}  // namespace pellomir
