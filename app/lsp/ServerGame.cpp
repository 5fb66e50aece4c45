#include "app/lsp/ServerGame.h"

#include <sys/stat.h>

#include "formats/D2m.h"
#include "scenario/MapSizes.h"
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
    // Kept for the whole run, past a reload of the game after a change on disk: only the maps
    // whose stamp changed are read again.
    static MapSizes sizes;
    if (!mapFolder_) mapFolder_ = MapFilePath(gameDir_.empty() ? kNoFolder : gameDir_, "");
    const std::string path = *mapFolder_ + mapFile;
    // The stamp the game's files had when they were read; a map listed since then is stamped now.
    std::string stamp = IdentityOf("map/" + mapFile);
    if (stamp.empty()) stamp = FileStampText(path);
    const std::optional<D2mCells> cells = sizes.Of(path, stamp);
    if (!cells) return std::nullopt;
    return std::pair{cells->width, cells->height};
}

}  // namespace pellomir
