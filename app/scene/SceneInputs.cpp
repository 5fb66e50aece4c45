#include "app/scene/SceneInputs.h"

#include <algorithm>

#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"
#include "scenario/MapList.h"
#include "scenario/Scenario.h"

namespace pellomir {

SceneMaps::SceneMaps(std::string gameDir, size_t capacity)
    : gameDir_(std::move(gameDir)), capacity_(capacity == 0 ? 1 : capacity)
{
}

const std::string& SceneMaps::ListedMap(int32_t mapNumber)
{
    if (!listed_) listed_ = ListMapFiles(gameDir_);
    for (const std::string& name : *listed_)
        if (IsMapNumbered(name, mapNumber)) return name;
    throw Error(Format("no map numbered %d is listed in %s", mapNumber, MapFilePath(gameDir_, "").c_str()));
}

LoadedBackground SceneMaps::BackgroundFor(const BackgroundCommandArgs& args)
{
    const std::string& name = ListedMap(args.mapNumber);
    LoadedBackground background;
    background.input.mapItemText = name;
    background.input.viewX = args.viewX;
    background.input.viewY = args.viewY;

    const auto kept =
        std::find_if(recent_.begin(), recent_.end(), [&](const auto& entry) { return entry.first == name; });
    if (kept != recent_.end()) {
        recent_.splice(recent_.begin(), recent_, kept);
    } else {
        if (const auto failure = failed_.find(name); failure != failed_.end()) throw Error(failure->second);
        auto map = std::make_shared<TD2m>();
        ++loads_;
        try {
            map->Open(MapFilePath(gameDir_, name));
        } catch (const Error& error) {
            failed_.emplace(name, error.what());
            throw;
        }
        recent_.emplace_front(name, std::move(map));
        if (recent_.size() > capacity_) recent_.pop_back();
    }
    background.map = recent_.front().second;
    background.input.map = background.map.get();
    return background;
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
