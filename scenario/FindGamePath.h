// Finding the folder the game is installed in: from the game's key in HKEY_LOCAL_MACHINE,
// which holds the install folder as a chain of nested keys, one per path component; when that
// names no existing folder, by asking the user for the game's data file. The registry and the
// dialog are interfaces, so tests and the command line pass their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WineRegistry.h"

namespace pellomir {

// What a person is told wherever the lack of a game folder is the cause: the ways to give one.
inline constexpr const char* NoGameFolderAdvice =
    "No game folder is set: give one with --game-dir DIR, with PELLOMIR_GAME_DIR=DIR, or through the Wine registry "
    "(pellomir find-game --verbose tells where it looks)";

// The game's key, as a full path from HKEY_LOCAL_MACHINE.
inline constexpr const char* GameKey = "\\SOFTWARE\\Zephtor\\Orlavane";

// HKEY_LOCAL_MACHINE as the game-folder search reads it (read only).
class Registry {
public:
    virtual ~Registry() = default;
    // Opens the existing key at this full path from the root ("\\SOFTWARE\\Zephtor\\Orlavane"); never creates. false when it cannot be opened.
    virtual bool OpenKey(const std::string& keyPath) = 0;
    // Names of the key's direct subkeys in enumeration order; empty when it has none or they cannot be listed.
    virtual std::vector<std::string> SubkeyNames(const std::string& keyPath) = 0;
    // The local folder (ending in '/') that a Windows folder path ("C:\\Games\\Orlavane\\") names; empty when it names no existing folder.
    virtual std::string LocalFolder(const std::string& windowsFolder) = 0;
};

// The open-file dialog that asks for the game's data file Orlavane.dat.
class DataFilePrompt {
public:
    virtual ~DataFilePrompt() = default;
    // The chosen file's full local path; std::nullopt when the user cancels.
    virtual std::optional<std::string> AskForDataFile() = 0;
};

// The game folder ending in '/', or empty. Never raises; keeps no state. `prompt` may be nullptr: then nobody is asked (the command line).
// From the game's key it follows the first subkey, level by level, to the deepest key of that
// chain, each name becoming a folder name; a key that cannot be opened ends the chain with its
// name still in the path. When that gives no existing folder, the prompt's file gives its folder.
std::string FindGamePath(Registry& registry, DataFilePrompt* prompt);

// HKEY_LOCAL_MACHINE of a Wine prefix, read from its system.reg, as the 32-bit game sees it:
// in a 64-bit prefix \SOFTWARE is the branch Software\Wow6432Node, else Software itself, unless
// only the other branch holds the game's key. Folders are found through the prefix's drives.
class WinePrefixRegistry final : public Registry {
public:
    WinePrefixRegistry(WineRegistry keys, std::string prefixFolder);

    bool OpenKey(const std::string& keyPath) override;
    std::vector<std::string> SubkeyNames(const std::string& keyPath) override;
    std::string LocalFolder(const std::string& windowsFolder) override;

    // The key that \SOFTWARE names; nullopt when the prefix has none.
    std::optional<WineRegistry::KeyId> Software() const { return software_; }
    const WineRegistry& Keys() const { return keys_; }

private:
    std::optional<WineRegistry::KeyId> Key(const std::string& keyPath) const;

    WineRegistry keys_;
    std::string prefixFolder_;
    std::optional<WineRegistry::KeyId> software_;
};

// How the search through a Wine prefix went, for a person to read: what each step found, and the
// step that failed when no folder came out. The same walk as FindGamePath over OpenWineRegistry.
struct GameFolderTrace {
    std::vector<std::string> steps;  // one line for each step taken: "registry view: Software\\Wow6432Node ..."
    std::string failure;             // the step that failed, with what was known by then; empty when found
    std::string folder;              // the game folder ending in '/', when found
};
GameFolderTrace TraceGamePath(const std::string& prefixFolder);

// The search through every prefix the game may be in: $WINEPREFIX alone when it is set, else
// each of VisitWinePrefixes' in turn until one's key names an existing folder. A prefix that
// cannot be read is passed over.
struct GameFolderSearch {
    std::vector<std::string> steps;  // each prefix's steps (its first naming where it came from), what each gave
    std::string failure;             // when none named a folder: the one prefix's failure, else the nearest miss
    std::string folder;              // the game folder ending in '/', when found
    std::string prefix;              // the prefix it was found in, else the first one searched
    std::vector<std::string> searched;  // each prefix read, for a person: "/home/u/.wine/ (~/.wine)"
};
GameFolderSearch SearchGameFolder();

// The registry of the Wine prefix the game runs in (SearchGameFolder's), a Registry over
// WineRegistry with the 32-bit view rule and the dosdevices mapping.
std::unique_ptr<Registry> OpenWineRegistry();
// The same for the prefix in `prefixFolder`. A system.reg that cannot be read has no keys.
std::unique_ptr<Registry> OpenWineRegistry(const std::string& prefixFolder);

}  // namespace pellomir
