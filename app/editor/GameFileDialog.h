// The question for the game's data file when the registry names no game folder: an open-file
// dialog that lists only files named Orlavane.dat.
#pragma once

#include "scenario/FindGamePath.h"

namespace pellomir {

class GameFileDialog : public DataFilePrompt {
public:
    std::optional<std::string> AskForDataFile() override;
};

}  // namespace pellomir
