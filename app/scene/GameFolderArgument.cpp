#include "app/scene/GameFolderArgument.h"

#include <QCommandLineParser>

#include "platform/Error.h"
#include "scenario/FindGamePath.h"

namespace pellomir {

std::string GameDirArgument(const QString& dir)
{
    std::string folder = dir.toStdString();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string GameDirFromRegistry()
{
    const std::string folder = FindGamePath(*OpenWineRegistry(), nullptr);
    if (folder.empty())
        throw Error("the Wine registry (of $WINEPREFIX, else ~/.wine) names no existing game folder; "
                    "give it with --game-dir DIR");
    return folder;
}

std::string CommandLineGameDir(const QCommandLineParser& parser)
{
    const QString option = QStringLiteral("game-dir");
    return parser.isSet(option) ? GameDirArgument(parser.value(option)) : GameDirFromRegistry();
}

}  // namespace pellomir
