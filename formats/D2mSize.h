// A map's size in cells from the first bytes of its file alone: the map list's completion shows
// the size of every listed map, and reading whole maps for it would read the game's maps.
//
//   header      u8 Aux1 | i32 Width | i32 Height | ...      (the first nine bytes of the map)
//
// A packed file is unpacked only as far as those bytes; nothing after them is read or checked.
#pragma once

#include <cstdint>
#include <string>

namespace pellomir {

struct D2mCells {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const D2mCells&) const = default;
};

// The Width and Height of the map file `fileName` (a plain ".d2m" or a packed ".zip", in any
// letter case). Raises what TD2m::Open raises for a missing file, another extension and a file
// that cannot be opened or unpacked, and the stream read error for a map shorter than its header.
D2mCells ReadD2mCells(const std::string& fileName);

}  // namespace pellomir
