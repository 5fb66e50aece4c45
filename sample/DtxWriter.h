// Writes DTX archives from a plain description: the inverse of TDtx::LoadFromStream, used by
// the sample game, the tests and the benchmarks. The caller owns the description.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/Dtx.h"

namespace pellomir {

// One image: `header` for data types 0 and 1 (its RunCount is written as Runs.size()),
// `atlasHeader` for data type 2. The other record is ignored.
struct DtxImageData {
    TDtxHeader header;
    TDtxAtlasHeader atlasHeader;
};

struct DtxArchiveData {
    uint16_t dataTypeWord = DtxDataTypeWords[0];  // 0x0205, 0x0105 or 0x0005 (any word is written)
    std::array<uint16_t, 256> palette{};          // written for 0x0205 only
    std::vector<DtxImageData> images;             // the image count is images.size()
    std::vector<uint8_t> pixelPool;               // written for 0x0205 and 0x0105
    int32_t atlasWidth = 0;                       // written for 0x0005, with the tiles
    int32_t atlasHeight = 0;
    std::vector<uint16_t> atlas;  // row-major: atlas[y * atlasWidth + x]; missing entries count as 0
};

// The DTX byte stream of `archive`. Only the whole 256x256 tiles of the atlas are written, as
// the format stores them; an unsupported data type word gets just the word and the image count.
std::vector<uint8_t> WriteDtx(const DtxArchiveData& archive);

}  // namespace pellomir
