#include "formats/D2mSize.h"

#include "formats/PackedFile.h"
#include "platform/ByteReader.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Path.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace pellomir {

namespace {

constexpr size_t kSizeBytes = 9;  // Aux1, Width, Height

}  // namespace

D2mCells ReadD2mCells(const std::string& fileName)
{
    if (!FileExists(fileName)) throw Error(messages::FileMissing);
    const std::string extension = LowerAscii(ExtractFileExt(fileName));
    std::vector<uint8_t> bytes;
    if (extension == ".zip") {
        bytes = ReadPackedFileStart(fileName, kSizeBytes, ShareRead);
    } else if (extension == ".d2m") {
        FileStream file(fileName, ShareRead);
        bytes.resize(kSizeBytes);
        bytes.resize(file.Read(bytes.data(), kSizeBytes));
    } else {
        throw Error(messages::UnsupportedFile);
    }
    ByteReader in(bytes);
    in.Read<uint8_t>();
    D2mCells cells;
    cells.width = in.Read<int32_t>();
    cells.height = in.Read<int32_t>();
    return cells;
}

}  // namespace pellomir
