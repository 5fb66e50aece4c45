// From parsed script commands to the preview composition's inputs: the one road from a command to
// what ComposePreview draws, taken by `render` and `storyboard` alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scene/Commands.h"
#include "app/scene/Preview.h"
#include "platform/Directory.h"

namespace pellomir {

class Scenario;
class TD2m;

// The map step of a background command, with the map it borrows kept alive beside it.
struct LoadedBackground {
    std::shared_ptr<const TD2m> map;
    MapStepInput input;  // input.map is map.get()
};

// The maps that background commands and the editor's map list name, one cache for every reader
// in the process. The Map folder is listed once; each map file is read on first use and kept
// while it is among the `capacity` used last, so a script that stays on a few maps reads each of
// them once and a script that wanders over many holds only a few. A map whose file changed on
// disk since it was read (another size, another time of writing, another file) is read again, and
// so is one that failed to load: a map mended while the program runs is taken at its next use,
// while an unchanged damaged file keeps its message without being read again.
//
// The maps kept are bounded in bytes as well as in number: a game's largest maps take tens of
// megabytes each, and a script that goes from one to the next holds only as many as the bound
// lets (always the one in use), so memory stays the same whatever maps the game has.
class SceneMaps {
public:
    // The bytes of maps kept besides the one in use, unless the caller says otherwise.
    static constexpr size_t kKeptBytes = size_t{96} << 20;

    // `gameDir` ends in '/', or is empty (no game folder; the listing is then ListMapFiles').
    SceneMaps(std::string gameDir, size_t capacity, size_t keptBytes = kKeptBytes);

    const std::string& GameDir() const { return gameDir_; }
    // The Map folder's map files, as the map list offers them; listed on first use.
    const std::vector<std::string>& Listed() const;

    // The listed map file `name`, loaded. Raises the loader's message.
    std::shared_ptr<const TD2m> Load(const std::string& name);

    // The listed map whose first four characters convert to the map number, as the map list
    // offers it, around the command's view point. Raises the not-listed message or the loader's.
    LoadedBackground BackgroundFor(const BackgroundCommandArgs& args);

    // How many times a map file was read (successfully or not).
    int64_t Loads() const { return loads_; }
    // The bytes the kept maps take, as MapBytes counts them.
    size_t KeptBytes() const { return keptBytes_; }

private:
    const std::string& ListedMap(int32_t mapNumber);

    struct Kept {
        std::string name;
        FileStamp stamp;
        std::shared_ptr<const TD2m> map;
        size_t bytes;
    };
    struct Failed {
        FileStamp stamp;
        std::string message;
    };

    std::string gameDir_;
    size_t capacity_;
    size_t keptBytesBound_;
    size_t keptBytes_ = 0;
    mutable std::optional<std::string> mapFolder_;
    mutable std::optional<std::vector<std::string>> listed_;
    std::list<Kept> recent_;                // most recent first
    std::map<std::string, Failed> failed_;  // by file name
    int64_t loads_ = 0;
};

// About the bytes a loaded map takes in memory: its cells, blocks and panel images.
size_t MapBytes(const TD2m& map);

// What a message that no map numbered `mapNumber` is listed adds about why: without a game folder,
// that none is set and how to give one; with a map of that number stored unpacked in the Map
// folder ("0130.d2m"), that only packed maps are read. Empty when neither is the case.
std::string UnlistedMapReason(const std::string& gameDir, int32_t mapNumber);

// Why a view point cannot be shown on `map`: the editor's view bars run from 0,0 to the map's
// view range, and a point outside it is one the window cannot show. Empty when it lies inside.
std::string ViewOutsideMap(const TD2m& map, int32_t viewX, int32_t viewY);

// The character list's entry and the image list's item that a dialogue command names. Raises a
// message for a character number the list does not have, an NPC id the table does not have and an
// image the archive does not have, and the catalogue's messages.
DialogueStepInput DialogueInputFor(const DialogueCommandArgs& args, Scenario& scenario);

}  // namespace pellomir
