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
    const std::string extension = LowerAscii(ExtractFileExt(fileName));
    if (extension != ".zip" && extension != ".d2m") {
        if (!FileExists(fileName)) throw Error(messages::FileMissing);
        throw Error(messages::UnsupportedFile);
    }
    std::vector<uint8_t> bytes;
    try {
        if (extension == ".zip") {
            bytes = ReadPackedFileStart(fileName, kSizeBytes, ShareRead);
        } else {
            FileStream file(fileName, ShareRead);
            bytes.resize(kSizeBytes);
            bytes.resize(file.Read(bytes.data(), kSizeBytes));
        }
    } catch (const Error&) {
        // Whether the file is there is asked only when it failed: a list of every map asks this
        // of each one.
        if (!FileExists(fileName)) throw Error(messages::FileMissing);
        throw;
    }
    ByteReader in(bytes);
    in.Read<uint8_t>();
    D2mCells cells;
    cells.width = in.Read<int32_t>();
    cells.height = in.Read<int32_t>();
    return cells;
}

}  // namespace pellomir
