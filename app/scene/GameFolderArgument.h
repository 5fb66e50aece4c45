// The game folder of a command line: --game-dir DIR when given, else the folder that the Wine
// registry names, found without asking anybody (the command line never shows a dialog).
#pragma once

#include <QString>

#include <string>

class QCommandLineParser;

namespace pellomir {

// A folder given on the command line, ending in '/'.
std::string GameDirArgument(const QString& dir);

// The folder the Wine registry names ($WINEPREFIX, else ~/.wine), ending in '/'. Raises a message
// that says how to name the folder instead when the registry names none.
std::string GameDirFromRegistry();

// --game-dir's folder when the parser has one, else GameDirFromRegistry().
std::string CommandLineGameDir(const QCommandLineParser& parser);

}  // namespace pellomir
