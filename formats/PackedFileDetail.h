// Internals of the packed-file reader, open to tests and the fuzz target: the streaming zlib
// reader that decides every outcome, and the in-memory entry that tries the one-shot inflater first.
// Callers outside formats/ use ReadPackedFile (PackedFile.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Stream.h"

namespace pellomir::packed_detail {

// Compressed input and inflated output move through two buffers of this size.
inline constexpr size_t PieceSize = 32768;

// The largest UnpackedSize that `compressedBytes` bytes of zlib data could justify: deflate
// cannot expand past 1032:1 (a 258-byte match in two bits), plus headroom so that a short or
// truncated file still reaches the inflater and reports what zlib says about it.
int64_t MaxUnpackedSize(int64_t compressedBytes);

// zlib's generic text for a return code ("data error" for Z_DATA_ERROR, ...).
const char* ZlibMessage(int code);

// The reference reader: from `source` at its position, reads the size field, sizes `target`
// and inflates the rest with zlib through the two fixed buffers. Raises Error or ZlibError.
void InflateWithZlib(Stream& source, MemoryStream& target);

// A whole packed file held in memory: the one-shot inflater (Inflate.h) into the target when it
// is certain to give what InflateWithZlib gives, InflateWithZlib on the same bytes otherwise.
void ReadPackedBytes(std::span<const uint8_t> file, MemoryStream& target);

// A read-only stream over borrowed bytes, so the zlib reader can run on a file already in memory.
class SpanStream final : public Stream {
public:
    explicit SpanStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position; }

private:
    std::span<const uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace pellomir::packed_detail
