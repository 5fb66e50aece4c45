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

namespace pellomir {

class Scenario;
class TD2m;

// The map step of a background command, with the map it borrows kept alive beside it.
struct LoadedBackground {
    std::shared_ptr<const TD2m> map;
    MapStepInput input;  // input.map is map.get()
};

// The maps that background commands name. The Map folder is listed once; each map file is read
// on first use and kept while it is among the `capacity` used last, so a script that stays on a
// few maps reads each of them once and a script that wanders over many holds only a few. A map
// that failed to load keeps its message and is not read again.
class SceneMaps {
public:
    // `gameDir` ends in '/'.
    SceneMaps(std::string gameDir, size_t capacity);

    // The listed map whose first four characters convert to the map number, as the map list
    // offers it, around the command's view point. Raises the not-listed message or the loader's.
    LoadedBackground BackgroundFor(const BackgroundCommandArgs& args);

    // How many times a map file was read (successfully or not).
    int64_t Loads() const { return loads_; }

private:
    const std::string& ListedMap(int32_t mapNumber);

    std::string gameDir_;
    size_t capacity_;
    std::optional<std::vector<std::string>> listed_;
    std::list<std::pair<std::string, std::shared_ptr<const TD2m>>> recent_;  // most recent first
    std::map<std::string, std::string> failed_;  // file name -> the loader's message
    int64_t loads_ = 0;
};

// The character list's entry and the image list's item that a dialogue command names. Raises a
// message for a character number the list does not have, an NPC id the table does not have and an
// image the archive does not have, and the catalogue's messages.
DialogueStepInput DialogueInputFor(const DialogueCommandArgs& args, Scenario& scenario);

}  // namespace pellomir
