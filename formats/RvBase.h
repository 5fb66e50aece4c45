// TRvBase: the base of the map data files. It fixes the loading protocol (Clear, LoadFromFile,
// LoadFromStream); a descendant owns its content and supplies the parser.
#pragma once

#include <string>

#include "platform/Stream.h"

namespace pellomir {

class TRvBase {
public:
    TRvBase() = default;
    virtual ~TRvBase() = default;  // releases what the descendant owns; does not call Clear
    TRvBase(const TRvBase&) = default;
    TRvBase& operator=(const TRvBase&) = default;
    TRvBase(TRvBase&&) = default;
    TRvBase& operator=(TRvBase&&) = default;

    // Drops the loaded content; the base holds none.
    virtual void Clear() {}

    // Reads the whole file (others may read it meanwhile, nobody may write) and parses it from
    // offset 0. The file is closed before LoadFromStream runs, so a failed parse never keeps it open.
    // A missing file or a folder: "ファイルが存在しません".
    virtual void LoadFromFile(const std::string& fileName);

    // Parses the format from the stream's position.
    virtual void LoadFromStream(MemoryStream& stream) = 0;
};

}  // namespace pellomir
