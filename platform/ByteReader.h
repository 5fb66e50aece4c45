// The one bounded reader every loader parses with: a cursor over a byte span that decodes
// little-endian integers explicitly and checks the bytes left before every read.
//
//   [ consumed ... | position -> remaining bytes ... ]
//
// A read that finds too few bytes fails with "ストリームからの読み込みエラー", as a byte stream
// would. Sizing an array from a count read in the file goes through Count(): a negative count
// is a "Range check error"; an array too large for memory (past MaxArrayBytes) fails with the
// allocator's "Out of memory" without trying, as sizing it would; a count whose elements the
// remaining bytes cannot hold fails at once with the read error that the reads would raise
// later. Either way nothing is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "platform/Error.h"

namespace pellomir {

// The largest array a loader sizes from a file's counts. Past it the allocator's "Out of memory"
// is raised without trying: the files' own 32-bit platform could not have held such an array.
inline constexpr uint64_t MaxArrayBytes = uint64_t{1} << 30;

// Fails as sizing an array of `count` elements of `bytesPerElement` bytes each would when the
// array is too large for memory, before anything is allocated.
inline void CheckArrayFitsMemory(uint64_t count, uint64_t bytesPerElement)
{
    if (bytesPerElement != 0 && count > MaxArrayBytes / bytesPerElement) throw Error(messages::OutOfMemory);
}

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return bytes_.size() - position_; }

    template <typename T>
    T Read()
    {
        static_assert(std::is_integral_v<T>);
        Need(sizeof(T));
        std::make_unsigned_t<T> value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes_[position_ + i]) << (8 * i));
        position_ += sizeof(T);
        return static_cast<T>(value);
    }

    // The next `count` bytes, borrowed from the underlying span.
    std::span<const uint8_t> ReadBytes(size_t count)
    {
        Need(count);
        auto result = bytes_.subspan(position_, count);
        position_ += count;
        return result;
    }

    void ReadInto(void* target, size_t count)
    {
        const auto source = ReadBytes(count);
        if (count != 0) std::memcpy(target, source.data(), count);  // an empty span's data() may be null
    }
    void Skip(size_t count) { ReadBytes(count); }

    // Checks a count read from the file before an array of that many elements is sized; each
    // element takes at least `bytesPerElement` bytes of what follows. Returns the count.
    size_t Count(int64_t count, uint64_t bytesPerElement) const
    {
        if (count < 0) throw Error(messages::RangeCheck);
        const auto n = static_cast<uint64_t>(count);
        if (bytesPerElement == 0) return static_cast<size_t>(n);
        CheckArrayFitsMemory(n, bytesPerElement);
        if (n > Remaining() / bytesPerElement) throw Error(messages::StreamRead);
        return static_cast<size_t>(n);
    }

private:
    void Need(size_t count) const
    {
        if (count > Remaining()) throw Error(messages::StreamRead);
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace pellomir
