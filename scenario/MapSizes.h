// The sizes of a game's maps as a list of every map shows them: each read once from the few
// header bytes that hold it, and kept with the stamp its file had then, so the list costs the
// reads of the maps that are new or changed since it was last shown, not of every map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "formats/D2mSize.h"

namespace pellomir {

class MapSizes {
public:
    // The size of the map file at `path`, whose stamp is now `stamp` (any text that changes
    // whenever the file does, such as its size and time of writing). Read when it is new or its
    // stamp differs from the kept one; nullopt when it cannot be read, kept likewise, so an
    // unchanged damaged file is not read again.
    std::optional<D2mCells> Of(const std::string& path, const std::string& stamp);

    // The same with the file's stamp taken now from the file system.
    std::optional<D2mCells> Of(const std::string& path);

    // How many times a map file was read.
    int64_t Reads() const { return reads_; }

private:
    struct Kept {
        std::string stamp;
        std::optional<D2mCells> cells;
    };
    std::unordered_map<std::string, Kept> kept_;
    int64_t reads_ = 0;
};

// The text MapSizes keeps as a file's stamp: its device, inode, size and time of writing; empty
// for a file that is not there.
std::string FileStampText(const std::string& path);

}  // namespace pellomir
