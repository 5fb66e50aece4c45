// The game data the whole program shares between start-up and shut-down: the game folder, the
// catalogue of its image archives and the NPC table, with the portrait lookup over them.
// A Scenario owns the catalogue (and through it every archive it loaded) and the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/Dtx.h"
#include "platform/StringList.h"
#include "scenario/DtxList.h"

namespace pellomir {

// One item of the character picker's NPC list.
struct NpcPickerItem {
    std::string text;        // "id.name" in UTF-8, for display
    int32_t id;              // the image number of the dialogue command
    const TDtxImage* image;  // borrowed from the catalogue; nullptr when there is no portrait
};

class Scenario {
public:
    // `gamePath`: the game folder ending in '/', or empty when none was found; the catalogue is
    // made only when it is an existing directory, over its "TEX" subfolder found without regard
    // to case (the subfolder need not exist). The NPC table is the built-in one, replaced by
    // "npcdef.txt" in `executableFolder` (ending in '/') when that is a file; an empty
    // `executableFolder` keeps the built-in table. A "npcdef.txt" that cannot be read raises
    // Error with the open or read message, and no Scenario is made.
    Scenario(std::string gamePath, const std::string& executableFolder);

    // The same with a table given outright (tests, fuzzing).
    Scenario(std::string gamePath, StringList npcDefs);

    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    const std::string& GamePath() const { return GamePath_; }
    TDtxList* DtxCatalogue() const { return DtxCatalogue_.get(); }  // nullptr without a game folder
    const StringList& NpcDefs() const { return NpcDefs_; }

    // The archive of that file name from the catalogue; without a catalogue every name fails
    // with the catalogue's not-listed error, as if the catalogue were empty.
    const TDtx& GetDtx(const std::string& name);

    // The portrait of character `charaType`: image `index` of a player character's archive, or
    // for the NPC entry (16) the portrait of the NPC whose id is `index`. nullptr when there is
    // none: an unknown character, an NPC id not in the table, an archive or image number that is
    // not a number, an image number outside the archive. The archive is requested (loaded, or
    // its error raised) before the image number is tested; an NPC line with fewer than two
    // fields raises the list index error of the first missing one.
    const TDtxImage* GetCharaImage(int32_t charaType, int32_t index);

    // The character picker's item for line `line` of the NPC table: the line's id, ".", and the
    // third field of the value of the first line with that id. Raises the list index error (2)
    // for a value with fewer than three fields, "'%s' is not a valid integer value" for an id
    // that is not a number, and the catalogue's errors from the portrait lookup. One item at a
    // time, so the picker keeps the items made before a failure.
    NpcPickerItem NpcItem(int32_t line);

private:
    // The first line of the NPC table whose name is `id` (as StringList::IndexOfName); -1 when
    // none. The table never changes, so its names are indexed once, on the first lookup.
    int32_t NpcLine(std::string_view id);

    std::string GamePath_;
    std::unique_ptr<TDtxList> DtxCatalogue_;
    StringList NpcDefs_;
    std::unordered_map<std::string, int32_t> NpcLines_;  // FoldCp932 of a name -> its first line
    bool NpcLinesBuilt_ = false;
};

}  // namespace pellomir
