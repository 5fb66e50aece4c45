#include "app/lsp/ServerGame.h"

#include <sys/stat.h>

#include "app/scene/Commands.h"
#include "formats/D2m.h"
#include "platform/Directory.h"
#include "platform/Text.h"
#include "scenario/MapList.h"

namespace pellomir {

namespace {

// A folder no game is in: without a game folder the maps are looked for nowhere.
constexpr const char* kNoFolder = "/dev/null/";

}  // namespace

GameFileIdentities ReadGameFileIdentities(const std::string& gameDir)
{
    GameFileIdentities files;
    if (gameDir.empty()) return files;
    for (const char* sub : {"Map", "TEX"}) {
        const std::string folder = FindSubfolder(gameDir, sub);
        for (const DirEntry& entry : ListDirectory(folder, "*")) {
            if (entry.isDirectory) continue;
            struct stat info {};
            if (::stat((folder + entry.name).c_str(), &info) != 0) continue;
            files[LowerAscii(sub) + "/" + LowerAscii(entry.name)] =
                std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
                + std::to_string(info.st_mtim.tv_nsec);
        }
    }
    return files;
}

ServerGame::ServerGame(std::string gameDir, StringList npcDefs, MeasureTextFit measure)
    : gameDir_(std::move(gameDir)), scenario_(gameDir_, std::move(npcDefs)),
      maps_(gameDir_.empty() ? kNoFolder : gameDir_, kScriptKeptMaps), measure_(std::move(measure)),
      checker_(maps_, scenario_, measure_), files_(ReadGameFileIdentities(gameDir_))
{
}

std::string ServerGame::IdentityOf(const std::string& folderAndName) const
{
    const auto found = files_.find(LowerAscii(folderAndName));
    return found == files_.end() ? std::string() : found->second;
}

const std::vector<std::string>& ServerGame::MapFiles()
{
    if (!mapFiles_) mapFiles_ = gameDir_.empty() ? std::vector<std::string>{} : ListMapFiles(gameDir_);
    return *mapFiles_;
}

std::optional<std::pair<int32_t, int32_t>> ServerGame::MapSize(const std::string& mapFile)
{
    const auto known = mapSizes_.find(mapFile);
    if (known != mapSizes_.end()) return known->second;
    std::optional<std::pair<int32_t, int32_t>> size;
    try {
        const LoadedBackground background = maps_.BackgroundFor({MapNumberOf(mapFile), 0, 0});
        size = std::pair{background.map->Width, background.map->Height};
    } catch (const std::exception&) {
    }
    mapSizes_[mapFile] = size;
    return size;
}

}  // namespace pellomir
