#include "scenario/MapList.h"

#include "platform/Directory.h"

namespace pellomir {

namespace {
// The game itself uses these three; they are not maps a scenario can show.
constexpr const char* kExcludedMaps[] = {"0001.d2m.zip", "0002.d2m.zip", "0003.d2m.zip"};

// Without a game folder the list is taken relative to the current folder, as the game's own
// tools do; usually nothing matches there.
std::string MapFolder(const std::string& gameFolder)
{
    return FindSubfolder(gameFolder.empty() ? "./" : gameFolder, "Map");
}

bool IsExcluded(const std::string& name)
{
    for (const char* excluded : kExcludedMaps)
        if (name == excluded) return true;
    return false;
}
}  // namespace

std::vector<std::string> ListMapFiles(const std::string& gameFolder)
{
    std::vector<std::string> names;
    for (const DirEntry& entry : ListDirectory(MapFolder(gameFolder), "*.d2m.zip")) {
        if (entry.isDirectory || IsExcluded(entry.name)) continue;
        names.push_back(entry.name);
    }
    return names;
}

std::string MapFilePath(const std::string& gameFolder, const std::string& mapFileName)
{
    return MapFolder(gameFolder) + mapFileName;
}

}  // namespace pellomir
