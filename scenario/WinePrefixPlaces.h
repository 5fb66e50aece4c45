// The Wine prefixes in which a Linux player may have the game, in the order the game folder is
// looked for when $WINEPREFIX is not set:
//
//   ~/.wine
//   STEAM/steamapps/compatdata/APP/pfx          each Steam library's compatibility prefixes, by
//                                               app number; the libraries are each installation's
//                                               own folder, then those of its libraryfolders.vdf
//   ~/Games/*                                   Lutris
//   ~/.local/share/bottles/bottles/*            Bottles, then its Flatpak's folder
//
// Steam installs in ~/.steam/steam, ~/.local/share/Steam or its Flatpak's folder; a folder
// reached twice (~/.steam/steam is usually a link) is visited once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pellomir {

struct WinePrefixPlace {
    std::string folder;  // ending in '/'
    std::string source;  // for a person: "~/.wine", "Steam library /mnt/games/, app 1234", "Lutris", ...
};

// The Steam libraries of every Steam installation in `home` (ending in '/'), each once, in the
// order the prefixes are searched; each ends in '/'.
std::vector<std::string> SteamLibraryFolders(const std::string& home);

// Calls `visit` with each prefix that exists in turn until it returns true. What the Steam library lists
// gave (the libraries, or why a list could not be read, or that there is no Steam) and the places
// that hold no prefix at all go to `notes` when the visit reaches them, so notes and what `visit` adds to the same vector stay in order. `home` ends in '/'.
void VisitWinePrefixes(const std::string& home, std::vector<std::string>& notes,
                       const std::function<bool(const WinePrefixPlace&)>& visit);

}  // namespace pellomir
