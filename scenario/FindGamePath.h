// Where the game is installed: the registry's chain of first subkeys below the game's key, else
// the folder of the data file the user points at.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellomir {

// HKEY_LOCAL_MACHINE as the game-folder search reads it (read only).
class Registry {
public:
    virtual ~Registry() = default;
    // Opens the existing key at this full path from the root ("\SOFTWARE\Zephtor\Orlavane");
    // never creates. false when it cannot be opened.
    virtual bool OpenKey(const std::string& keyPath) = 0;
    // Names of the key's direct subkeys in enumeration order; empty when it has none or they
    // cannot be listed.
    virtual std::vector<std::string> SubkeyNames(const std::string& keyPath) = 0;
    // The local folder (ending in '/') that a Windows folder path ("C:\Games\Orlavane\") names;
    // empty when it names no existing folder.
    virtual std::string LocalFolder(const std::string& windowsFolder) = 0;
};

// The open-file dialog that asks for the game's data file Orlavane.dat.
class DataFilePrompt {
public:
    virtual ~DataFilePrompt() = default;
    // The chosen file's full local path; std::nullopt when the user cancels.
    virtual std::optional<std::string> AskForDataFile() = 0;
};

// The game folder ending in '/', or empty. Never raises; keeps no state. `prompt` may be
// nullptr: then nobody is asked (the command line).
std::string FindGamePath(Registry& registry, DataFilePrompt* prompt);

// The registry of the Wine prefix the game runs in ($WINEPREFIX, else ~/.wine).
std::unique_ptr<Registry> OpenWineRegistry();

}  // namespace pellomir
