#include "formats/PackedFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "formats/Inflate.h"
#include "formats/PackedFileDetail.h"
#include "platform/Error.h"

namespace pellomir {

namespace packed_detail {

namespace {

constexpr size_t SizeFieldBytes = 4;

// Worst-case deflate expansion per compressed byte, and the headroom MaxUnpackedSize adds.
constexpr int64_t MaxExpansion = 1032;
constexpr int64_t UnpackedSizeHeadroom = int64_t{16} << 20;

// Files up to this size are read whole and tried in one shot; larger ones (never seen in
// the game) stream straight from the file through zlib.
constexpr int64_t MaxBufferedFileBytes = int64_t{256} << 20;

int32_t SizeField(const uint8_t* bytes)
{
    const uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16
        | uint32_t{bytes[3]} << 24;
    return static_cast<int32_t>(value);
}

// Owns one zlib inflater from inflateInit to inflateEnd, so the inflater is released on
// every way out.
class Inflater {
public:
    Inflater()
    {
        const int result = inflateInit(&stream_);
        if (result != Z_OK) throw ZlibError(ZlibMessage(result));
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& Stream() { return stream_; }

    // Runs inflate once into `out` and writes what it produced to `target`. A negative code
    // fails with zlib's text; so does Z_NEED_DICT, since these files never carry a dictionary
    // and asking again would only loop.
    int InflateInto(uint8_t* out, MemoryStream& target, int flush)
    {
        stream_.next_out = out;
        stream_.avail_out = PieceSize;
        const int result = inflate(&stream_, flush);
        if (result < 0 || result == Z_NEED_DICT) throw ZlibError(ZlibMessage(result));
        target.Write(out, PieceSize - stream_.avail_out);
        return result;
    }

private:
    z_stream stream_{};
};

// The one-shot attempt. Succeeds only when the stream fills the target exactly and ends exactly
// at the end of the file, by zlib's own rules: then zlib would have produced the same bytes, size
// and position. Anything else is left to zlib, including every failure.
bool TryOneShot(std::span<const uint8_t> file, MemoryStream& target)
{
    if (file.size() <= SizeFieldBytes || target.Size() != 0 || target.Position() != 0) return false;
    const int32_t unpackedSize = SizeField(file.data());
    const auto compressed = file.subspan(SizeFieldBytes);
    if (unpackedSize <= 0 || unpackedSize > MaxUnpackedSize(static_cast<int64_t>(compressed.size()))) return false;

    target.SetSizeForOverwrite(unpackedSize);
    if (InflateZlibExactly(compressed, {target.Data(), static_cast<size_t>(unpackedSize)})) {
        target.SetPosition(unpackedSize);
        return true;
    }
    // What SetSize would have left: zlib starts from a zeroed target of the same size.
    std::memset(target.Data(), 0, static_cast<size_t>(unpackedSize));
    return false;
}

}  // namespace

int64_t MaxUnpackedSize(int64_t compressedBytes)
{
    return std::max<int64_t>(compressedBytes, 0) * MaxExpansion + UnpackedSizeHeadroom;
}

const char* ZlibMessage(int code)
{
    // zlib's texts for its return codes, indexed by 2 - code (Z_NEED_DICT .. Z_VERSION_ERROR).
    static constexpr const char* texts[] = {"need dictionary", "stream end", "", "file error", "stream error",
                                            "data error", "insufficient memory", "buffer error",
                                            "incompatible version"};
    const int index = 2 - code;
    if (index < 0 || index >= static_cast<int>(std::size(texts))) return "";
    return texts[index];
}

void InflateWithZlib(Stream& source, MemoryStream& target)
{
    uint8_t sizeField[SizeFieldBytes];
    source.ReadBuffer(sizeField, SizeFieldBytes);
    const int32_t unpackedSize = SizeField(sizeField);
    // A size no compressed data of this length could fill is refused before it is allocated.
    if (unpackedSize > MaxUnpackedSize(source.Size() - source.Position())) throw Error(messages::MemoryStreamGrow);
    target.SetSize(unpackedSize);

    const auto buffers = std::make_unique_for_overwrite<uint8_t[]>(2 * PieceSize);
    uint8_t* const in = buffers.get();
    uint8_t* const out = buffers.get() + PieceSize;
    Inflater inflater;
    z_stream& stream = inflater.Stream();
    for (;;) {
        const size_t count = source.Read(in, PieceSize);
        if (count == 0) break;
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(count);
        while (stream.avail_in > 0) {
            // Bytes after the end of the stream are ignored: the data is complete.
            if (inflater.InflateInto(out, target, Z_NO_FLUSH) == Z_STREAM_END) return;
        }
    }
    while (inflater.InflateInto(out, target, Z_FINISH) != Z_STREAM_END) {
    }
}

size_t SpanStream::Read(void* buffer, size_t count)
{
    if (position_ < 0 || static_cast<uint64_t>(position_) >= bytes_.size()) return 0;
    const size_t n = std::min(count, bytes_.size() - static_cast<size_t>(position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void ReadPackedBytes(std::span<const uint8_t> file, MemoryStream& target)
{
    if (TryOneShot(file, target)) return;
    SpanStream source(file);
    InflateWithZlib(source, target);
}

}  // namespace packed_detail

void ReadPackedFile(const std::string& fileName, MemoryStream& target, Share sharing)
{
    FileStream file(fileName, sharing);
    if (file.Size() <= packed_detail::MaxBufferedFileBytes) {
        const auto size = static_cast<size_t>(file.Size());
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
        if (bytes) {
            const size_t count = file.Read(bytes.get(), size);
            packed_detail::ReadPackedBytes({bytes.get(), count}, target);
            return;
        }
    }
    packed_detail::InflateWithZlib(file, target);
}

std::vector<uint8_t> ReadPackedFileStart(const std::string& fileName, size_t count, Share sharing)
{
    // Enough for the size field, the zlib header and a dynamic block's code tables mostly; a
    // longer run of tables takes another piece.
    constexpr size_t kPiece = 512;
    FileStream file(fileName, sharing);
    std::vector<uint8_t> out(count);
    uint8_t in[kPiece];
    size_t have = file.Read(in, kPiece);
    if (have < packed_detail::SizeFieldBytes) throw Error(messages::StreamRead);
    packed_detail::Inflater inflater;
    z_stream& stream = inflater.Stream();
    stream.next_in = in + packed_detail::SizeFieldBytes;
    stream.avail_in = static_cast<uInt>(have - packed_detail::SizeFieldBytes);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(count);
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            have = file.Read(in, kPiece);
            if (have == 0) break;
            stream.next_in = in;
            stream.avail_in = static_cast<uInt>(have);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) break;
        if (result < 0 || result == Z_NEED_DICT) {
            // Z_BUF_ERROR only says no progress was possible: more input is wanted.
            if (result == Z_BUF_ERROR && stream.avail_in == 0) continue;
            throw ZlibError(packed_detail::ZlibMessage(result));
        }
    }
    out.resize(count - stream.avail_out);
    return out;
}

}  // namespace pellomir
