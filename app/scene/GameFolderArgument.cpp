/*
 * Resolves the game folder in order: the --game-dir option, then a non-empty PELLOMIR_GAME_DIR,
 * then the Wine registry search. A given folder is checked with stat and must be a directory; the
 * registry search raises when it finds none, with advice that fits the caller. Every folder
 * returned ends in '/'.
 */
#include "app/scene/GameFolderArgument.h"

#include <QCommandLineParser>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Error.h"
#include "scenario/FindGamePath.h"

namespace pellomir {

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::optional<GivenGameDir> GameDirGiven(const std::optional<std::string>& option)
{
    // An option given empty still wins over the environment.
    if (option) return GivenGameDir{*option, false};
    // An empty variable counts as unset.
    if (const char* environment = std::getenv("PELLOMIR_GAME_DIR"); environment != nullptr && *environment != '\0')
        return GivenGameDir{environment, true};
    return std::nullopt;
}

std::optional<std::string> GameDirProblem(const GivenGameDir& given)
{
    struct stat status {};
    // e.g. "the game folder /x (PELLOMIR_GAME_DIR)" when the variable named it.
    const std::string named = "the game folder " + given.folder + (given.fromEnvironment ? " (PELLOMIR_GAME_DIR)" : "");
    if (::stat(given.folder.c_str(), &status) != 0) {
        // errno is read at once, before the string building below can change it.
        const int error = errno;
        // ENOTDIR means a path part is a file, so the folder is reported as missing.
        if (error == ENOENT || error == ENOTDIR) return named + " does not exist";
        return "cannot open " + named + ": " + std::strerror(error);
    }
    // stat follows links, so a link to a folder passes.
    if (!S_ISDIR(status.st_mode)) return named + " is not a folder";
    return std::nullopt;
}

std::string GameDirArgument(const QString& dir)
{
    return WithSlash(dir.toStdString());
}

std::string GameDirFromRegistry(std::vector<std::string>* steps, GameDirAdvice advice)
{
    GameFolderSearch search = SearchGameFolder();
    // The steps are handed over before the result is checked, so a caller gets them even when this
    // raises.
    if (steps != nullptr) *steps = std::move(search.steps);
    if (search.folder.empty()) {
        if (advice == GameDirAdvice::GiveGameDir)
            throw Error("the Wine registry names no existing game folder; give it with --game-dir DIR: " + search.failure);
        throw Error("the Wine registry names no existing game folder: " + search.failure
                    + " (the other commands take the folder with --game-dir DIR or $PELLOMIR_GAME_DIR)");
    }
    return search.folder;
}

std::string CommandLineGameDir(const std::optional<std::string>& option)
{
    const std::optional<GivenGameDir> given = GameDirGiven(option);
    if (!given) return GameDirFromRegistry();
    if (const std::optional<std::string> problem = GameDirProblem(*given)) throw Error(*problem);
    // "/games/x" becomes "/games/x/".
    return WithSlash(given->folder);
}

std::string CommandLineGameDir(const QCommandLineParser& parser)
{
    const QString option = QStringLiteral("game-dir");
    // An unset option gives nullopt, so the environment and registry are consulted.
    return CommandLineGameDir(parser.isSet(option) ? std::optional(parser.value(option).toStdString()) : std::nullopt);
}

}  // namespace pellomir
