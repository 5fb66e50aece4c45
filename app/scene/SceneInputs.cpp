/*
 * Turns parsed background and dialogue commands into the inputs the preview draws, resolving them
 * through a cache of loaded maps. BackgroundFor finds the listed map for a number, and Load reads
 * it or hands back the copy it kept. Load keeps maps most recent first, bounded by count and by
 * bytes, and records each failed read with its file stamp so an unchanged file raises the same
 * message again. The Map folder path and the file listing are each found once and kept in mutable
 * fields. DialogueInputFor resolves a character number, then its image through the scenario's NPC
 * table or an archive.
 */
#include "app/scene/SceneInputs.h"

#include <algorithm>

#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"
#include "scenario/FindGamePath.h"
#include "scenario/MapList.h"
#include "scenario/Scenario.h"

namespace pellomir {

// A zero capacity becomes 1, so the map just loaded always stays in the list and Load can return
// it from the front.
SceneMaps::SceneMaps(std::string gameDir, size_t capacity, size_t keptBytes)
    : gameDir_(std::move(gameDir)), capacity_(capacity == 0 ? 1 : capacity), keptBytesBound_(keptBytes)
{
}

const std::vector<std::string>& SceneMaps::Listed() const
{
    // Cached on first call: files added to or removed from the folder afterwards are not seen by
    // this object.
    if (!listed_) listed_ = ListMapFiles(gameDir_);
    return *listed_;
}

const std::string& SceneMaps::ListedMap(int32_t mapNumber)
{
    for (const std::string& name : Listed())
        if (IsMapNumbered(name, mapNumber)) return name;
    // The folder shown is MapFilePath with an empty name, and UnlistedMapReason appends its
    // explanation or nothing.
    throw Error(Format("no map numbered %d is listed in %s", mapNumber, MapFilePath(gameDir_, "").c_str())
                + UnlistedMapReason(gameDir_, mapNumber));
}

std::string UnlistedMapReason(const std::string& gameDir, int32_t mapNumber)
{
    if (gameDir.empty() || !DirectoryExists(gameDir)) return std::string("; ") + NoGameFolderAdvice;
    // A map saved unpacked is a map the game does not read either; the writer who finds it in
    // the folder deserves to know why it is not offered.
    for (const DirEntry& entry : ListDirectory(MapFilePath(gameDir, ""), "*.d2m")) {
        // Directories and other numbers are skipped; the first unpacked file of that number gives
        // the reason.
        if (entry.isDirectory || !IsMapNumbered(entry.name, mapNumber)) continue;
        return Format("; Map/%s is there, but only packed maps (.d2m.zip) are read", entry.name.c_str());
    }
    return {};
}

std::shared_ptr<const TD2m> SceneMaps::Load(const std::string& name)
{
    // The Map folder is found once: finding it lists the game folder.
    if (!mapFolder_) mapFolder_ = MapFilePath(gameDir_, "");
    const std::string path = *mapFolder_ + name;
    // Taken before the read: a file written while it is read looks changed at the next use.
    const FileStamp stamp = FileStampOf(path);
    const auto kept = std::find_if(recent_.begin(), recent_.end(), [&](const Kept& entry) { return entry.name == name; });
    if (kept != recent_.end()) {
        // A matching stamp means the file is unchanged: the entry is moved to the front in place
        // and reused.
        if (kept->stamp == stamp) {
            recent_.splice(recent_.begin(), recent_, kept);
            return recent_.front().map;
        }
        // A changed file's entry is dropped, and its bytes subtracted, before the file is read
        // again.
        keptBytes_ -= kept->bytes;
        recent_.erase(kept);
    }
    if (const auto failure = failed_.find(name); failure != failed_.end()) {
        // A recorded failure is replayed only while the stamp is unchanged; otherwise it is
        // forgotten and the file is read again.
        if (failure->second.stamp == stamp) throw Error(failure->second.message);
        failed_.erase(failure);
    }
    auto map = std::make_shared<TD2m>();
    ++loads_;
    try {
        map->Open(path);
    } catch (const Error& error) {
        // Recorded before rethrowing, so the next call with the same stamp throws without reading.
        failed_.insert_or_assign(name, Failed{stamp, error.what()});
        throw;
    }
    const size_t bytes = MapBytes(*map);
    recent_.push_front({name, stamp, std::move(map), bytes});
    keptBytes_ += bytes;
    // The front map's bytes are left out of the bound, and at least one map stays. With a bound of
    // 96 MiB, 150 MiB kept and a 40 MiB front, 110 exceeds 96; evicting a 30 MiB back leaves 120 −
    // 40 = 80, and the loop stops.
    while (recent_.size() > capacity_ || (recent_.size() > 1 && keptBytes_ - recent_.front().bytes > keptBytesBound_)) {
        keptBytes_ -= recent_.back().bytes;
        recent_.pop_back();
    }
    return recent_.front().map;
}

LoadedBackground SceneMaps::BackgroundFor(const BackgroundCommandArgs& args)
{
    const std::string& name = ListedMap(args.mapNumber);
    LoadedBackground background;
    background.input.mapItemText = name;
    background.input.viewX = args.viewX;
    background.input.viewY = args.viewY;
    background.map = Load(name);
    // input.map only borrows the pointer; the shared_ptr beside it keeps the map alive while the
    // LoadedBackground exists.
    background.input.map = background.map.get();
    return background;
}

size_t MapBytes(const TD2m& map)
{
    const auto imageBytes = [](const std::vector<TD2mPanelImage>& images) {
        // Each image counts its struct, its runs and its pixel bytes, with no allocator overhead,
        // so the total is an estimate.
        size_t bytes = images.size() * sizeof(TD2mPanelImage);
        for (const TD2mPanelImage& image : images)
            bytes += image.Runs.size() * sizeof(TD2mBlock) + image.Runs.Pixels().size();
        return bytes;
    };
    size_t bytes = sizeof(TD2m) + imageBytes(map.PanelImages) + map.Plans.size() * sizeof(TD2mPlan);
    for (const TD2mPlan& plan : map.Plans)
        bytes += plan.Cells.size() * sizeof(TD2mCell) + plan.SideItems.size() * sizeof(TD2mSideItem)
            + (plan.PanelImages.empty() ? 0 : imageBytes(plan.PanelImages));
    return bytes;
}

std::string ViewOutsideMap(const TD2m& map, int32_t viewX, int32_t viewY)
{
    const d2m::Point range = d2m::ViewRange(map.Width, map.Height);
    // Both ends are inclusive: a view at exactly range.x, range.y lies inside.
    if (viewX >= 0 && viewX <= range.x && viewY >= 0 && viewY <= range.y) return {};
    return Format("the view %d,%d lies outside the map, whose view runs from 0,0 to %d,%d", viewX, viewY, range.x,
                  range.y);
}

DialogueStepInput DialogueInputFor(const DialogueCommandArgs& args, Scenario& scenario)
{
    DialogueStepInput input;
    const std::optional<int> index = CharacterIndexOf(args.charaNumber);
    if (!index)
        throw Error(Format("character number %d is not one of 0, 1, 2, 3, 7, 8, 9, 10 and 16", args.charaNumber));
    input.charaIndex = *index;
    input.name = args.name;
    input.text = args.text;
    const CharacterEntry& character = CharacterAt(*index);
    if (character.IsNpc()) {
        // The picker's item for the id: the first table line whose id converts to it (a line
        // "007=..." answers for 7), as the picker's own commands carry ids converted.
        int32_t line = -1;
        const StringList& table = scenario.NpcDefs();
        // The loop stops at the first match, so if "007" and "7" both appear, the earlier line
        // wins.
        for (int32_t i = 0; i < table.Count() && line < 0; ++i) {
            int32_t id = 0;
            if (TryStrToInt(table.Names(i), id) && id == args.imageNumber) line = i;
        }
        if (line < 0) throw Error(Format("NPC id %d is not in the NPC table", args.imageNumber));
        input.imageItemIndex = line;
        input.image = scenario.GetCharaImage(character.number, args.imageNumber);
    } else {
        // The picker lists every image of the archive; the lookup says which exist.
        input.imageItemIndex = args.imageNumber;
        input.image = scenario.GetCharaImage(character.number, args.imageNumber);
        if (!input.image) {
            const std::string archiveName = ArchiveFileName(character.archiveNumber);
            throw Error(Format("image %d is not in %s, which holds %d images", args.imageNumber,
                               archiveName.c_str(), scenario.GetDtx(archiveName).ImageCount()));
        }
    }
    return input;
}

}  // namespace pellomir
