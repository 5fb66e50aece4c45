/*
 * Packs a byte buffer into the packed file layout and writes byte buffers to disk. PackBytes
 * reserves zlib's worst-case output size after a 4-byte header, writes the size field
 * little-endian, compresses behind it and trims the vector to the real length. The one-argument
 * overload checks that the length fits the int32 field and then forwards. WriteFileBytes is
 * independent of packing and reports every failure as CannotWrite carrying errno.
 */
#include "sample/PackedWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "platform/Error.h"
#include "platform/FileError.h"
#include "platform/Format.h"

namespace pellomir {

std::vector<uint8_t> PackBytes(std::span<const uint8_t> data, int32_t unpackedSize, int level)
{
    // compress2 takes uLong lengths, and uLong can be narrower than size_t, so larger inputs are
    // refused rather than truncated.
    if (data.size() > std::numeric_limits<uLong>::max()) throw Error("data too large to pack");
    // compressBound is the largest output zlib can produce for this input; compress2 later
    // overwrites packedLength with the real length.
    uLongf packedLength = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> file(4 + packedLength);
    const auto size = static_cast<uint32_t>(unpackedSize);
    // Low byte first. A negative size wraps through uint32_t, so -1 is written as four 0xFF bytes.
    for (int i = 0; i < 4; ++i) file[i] = static_cast<uint8_t>(size >> (8 * i));
    const int result = compress2(file.data() + 4, &packedLength, data.data(), static_cast<uLong>(data.size()), level);
    if (result != Z_OK) throw Error(Format("compress2 failed (%d)", result));
    // Drops the unused tail of the worst-case buffer.
    file.resize(4 + packedLength);
    return file;
}

std::vector<uint8_t> PackBytes(std::span<const uint8_t> data)
{
    // The size field is int32, so the length must not pass INT32_MAX.
    if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw Error("data too large to pack");
    return PackBytes(data, static_cast<int32_t>(data.size()));
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // The unique_ptr closes the file on every throwing path below.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw CannotWrite(path, errno);
    // Empty input skips fwrite and leaves an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        // errno is saved at once, before any later library call can change it.
        const int error = errno;
        throw CannotWrite(path, error);
    }
    // Closing by hand after release reports errors from the final flush; release keeps Closer from
    // closing the file a second time.
    if (std::fclose(file.release()) != 0) throw CannotWrite(path, errno);
}

}  // namespace pellomir
