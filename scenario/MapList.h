// The editor's map list: the packed map files of the game's Map folder, as the window's
// drop-down shows them and as `pellomir render --bg` picks from them.
#pragma once

#include <string>
#include <vector>

namespace pellomir {

// Names (without folder) of the "*.d2m.zip" files in gameFolder's Map subfolder, in listing
// order. Directories are skipped, and so are "0001.d2m.zip", "0002.d2m.zip" and
// "0003.d2m.zip" -- compared byte for byte, so an upper-case 0001.D2M.ZIP stays listed.
// A missing folder gives an empty list; an empty gameFolder means the current folder.
std::vector<std::string> ListMapFiles(const std::string& gameFolder);

// The full path of a listed map file.
std::string MapFilePath(const std::string& gameFolder, const std::string& mapFileName);

}  // namespace pellomir
