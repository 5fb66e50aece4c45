// The game folder of both front ends: --game-dir DIR when given, else $PELLOMIR_GAME_DIR when set
// and not empty, else the folder that the Wine registry names. The command line never asks
// anybody; the window asks when the registry names none (FindGamePath with its dialog).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QCommandLineParser;

namespace pellomir {

struct GivenGameDir {
    std::string folder;            // as given
    bool fromEnvironment = false;  // $PELLOMIR_GAME_DIR rather than --game-dir
};

// The folder that --game-dir (`option`) or else $PELLOMIR_GAME_DIR names; nullopt when neither.
std::optional<GivenGameDir> GameDirGiven(const std::optional<std::string>& option);

// Why a given folder cannot serve ("the game folder /x does not exist"); nullopt when it is a folder.
std::optional<std::string> GameDirProblem(const GivenGameDir& given);

// A folder given on the command line, ending in '/'.
std::string GameDirArgument(const QString& dir);

// How a failed search advises the user: a command that takes --game-dir names it; find-game,
// which takes none, points to the commands that do.
enum class GameDirAdvice { GiveGameDir, OtherCommands };

// The folder the Wine registry names ($WINEPREFIX alone when set, else every prefix a player may
// have), ending in '/'. Raises a message that says which step found no folder and how to name the
// folder instead. `steps`, when given, gets a line for each step of the search, for a person to read.
std::string GameDirFromRegistry(std::vector<std::string>* steps = nullptr,
                                GameDirAdvice advice = GameDirAdvice::GiveGameDir);

// The command line's game folder, ending in '/': the given one, which must exist, else the
// registry's. Raises when there is none.
std::string CommandLineGameDir(const std::optional<std::string>& option);
std::string CommandLineGameDir(const QCommandLineParser& parser);

}  // namespace pellomir
