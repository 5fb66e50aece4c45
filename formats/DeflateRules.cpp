// Walks deflate data block by block and symbol by symbol, writing nothing, to tell whether
// zlib's inflate would accept every block header and every symbol in it. libdeflate is more
// lenient than zlib in a few corners that no compressor produces but a crafted or damaged file
// can (with a matching Adler-32):
//
//   dynamic header   HLIT > 286 or HDIST > 30; an incomplete code-length code; a repeat with
//                    nothing to repeat or running past the last length
//   fixed block      length symbols 286/287, distance symbols 30/31
//   any block        incomplete or empty codes (zlib leaves some of their bit patterns invalid)
//
// Only data libdeflate already inflated is walked, so this does not re-check what both agree on
// (Adler-32, distances before the start, stored lengths past the end are rejected anyway). It is
// stricter than zlib where that is simpler: every doubtful stream goes to zlib, which decides.
#include <array>
#include <cstring>
#include <memory>

#include "formats/PackedFileDetail.h"

namespace pellomir::packed_detail {

namespace {

constexpr unsigned MainBits = 10;  // longer codewords continue in a 5-bit subtable
constexpr unsigned SubBits = 15 - MainBits;
constexpr uint32_t SubtableFlag = 0x80000000u;

// A decode table for one complete prefix code: entry = symbol << 4 | codeword length, or a
// subtable index with SubtableFlag.
struct Table {
    std::array<uint32_t, 1u << MainBits> main;
    std::array<uint32_t, (1u << MainBits) * (1u << SubBits)> sub;
};

unsigned Reverse(unsigned code, unsigned length)
{
    unsigned result = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) result = result << 1 | (code & 1);
    return result;
}

// Builds `table` for the code lengths `lengths`; false unless they form a complete code.
bool Build(const uint8_t* lengths, unsigned count, Table& table)
{
    unsigned perLength[16] = {};
    for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = left * 2 - static_cast<int>(perLength[len]);
        if (left < 0) return false;
    }
    if (left != 0) return false;

    // Canonical codewords: each length starts where the previous length's codes ended, doubled.
    unsigned next[16] = {};
    for (unsigned len = 2; len <= 15; ++len) next[len] = (next[len - 1] + perLength[len - 1]) << 1;
    table.main.fill(0);
    unsigned subtables = 0;
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = Reverse(next[len]++, len);
        const uint32_t entry = s << 4 | len;
        if (len <= MainBits) {
            for (unsigned i = reversed; i < (1u << MainBits); i += 1u << len) table.main[i] = entry;
            continue;
        }
        const unsigned prefix = reversed & ((1u << MainBits) - 1);
        if ((table.main[prefix] & SubtableFlag) == 0) table.main[prefix] = SubtableFlag | subtables++;
        uint32_t* sub = &table.sub[(table.main[prefix] & ~SubtableFlag) << SubBits];
        for (unsigned i = reversed >> MainBits; i < (1u << SubBits); i += 1u << (len - MainBits)) sub[i] = entry;
    }
    return true;
}

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes)
        : start_(bytes.data()), next_(bytes.data()), end_(bytes.data() + bytes.size())
    {
    }

    // Tops the buffer up to at least 56 bits; past the end it feeds zero bytes, and false once
    // it has fed more than any real stream could need.
    bool Refill()
    {
        if (end_ - next_ >= 8) {
            uint64_t word;
            std::memcpy(&word, next_, 8);
            buffer_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        while (count_ < 56) {
            if (next_ != end_) buffer_ |= uint64_t{*next_++} << count_;
            else ++overread_;
            count_ += 8;
        }
        return overread_ <= 16;
    }
    bool Ensure(unsigned bits) { return count_ >= bits || Refill(); }

    unsigned Take(unsigned bits)
    {
        const auto value = static_cast<unsigned>(buffer_ & ((uint64_t{1} << bits) - 1));
        Drop(bits);
        return value;
    }
    void Drop(unsigned bits)
    {
        buffer_ >>= bits;
        count_ -= bits;
    }
    unsigned Decode(const Table& table)
    {
        uint32_t entry = table.main[buffer_ & ((1u << MainBits) - 1)];
        if (entry & SubtableFlag)
            entry = table.sub[((entry & ~SubtableFlag) << SubBits) | ((buffer_ >> MainBits) & ((1u << SubBits) - 1))];
        Drop(entry & 15);
        return entry >> 4;
    }

    // Moves to the next byte boundary and skips `bytes` bytes there; false if they are not all there.
    bool SkipAlignedBytes(size_t bytes)
    {
        if (overread_ != 0) return false;
        const size_t position = static_cast<size_t>(next_ - start_) - count_ / 8;
        if (bytes > static_cast<size_t>(end_ - start_) - position) return false;
        next_ = start_ + position + bytes;
        buffer_ = 0;
        count_ = 0;
        return true;
    }
    void AlignToByte() { Drop(count_ & 7); }

private:
    const uint8_t* start_;
    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t buffer_ = 0;
    unsigned count_ = 0;
    unsigned overread_ = 0;
};

constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Symbols of one Huffman block up to its end-of-block; false at a symbol zlib would refuse.
bool WalkSymbols(BitReader& bits, const Table& literals, const Table& distances)
{
    for (;;) {
        if (!bits.Refill()) return false;
        const unsigned symbol = bits.Decode(literals);
        if (symbol < 256) continue;
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        bits.Drop(LengthExtra[symbol - 257]);
        const unsigned distance = bits.Decode(distances);
        if (distance > 29) return false;
        bits.Drop(DistanceExtra[distance]);
    }
}

bool ReadDynamicTables(BitReader& bits, Table& literals, Table& distances, Table& scratch)
{
    if (!bits.Ensure(14)) return false;
    const unsigned literalCount = bits.Take(5) + 257;
    const unsigned distanceCount = bits.Take(5) + 1;
    const unsigned codeLengthCount = bits.Take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;

    uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        if (!bits.Ensure(3)) return false;
        codeLengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(bits.Take(3));
    }
    if (!Build(codeLengthLengths, 19, scratch)) return false;

    uint8_t lengths[286 + 30] = {};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        if (!bits.Refill()) return false;
        const unsigned symbol = bits.Decode(scratch);
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        unsigned repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + bits.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + bits.Take(3);
        } else {
            repeat = 11 + bits.Take(7);
        }
        if (repeat > total - i) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0) return false;
    return Build(lengths, literalCount, literals) && Build(lengths + literalCount, distanceCount, distances);
}

struct Tables {
    Table literals;
    Table distances;
    Table scratch;
};

const Tables& FixedTables()
{
    static const auto* fixed = [] {
        auto* tables = new Tables;
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        Build(lengths, 288, tables->literals);
        std::memset(lengths, 5, 32);
        Build(lengths, 32, tables->distances);
        return tables;
    }();
    return *fixed;
}

}  // namespace

bool WithinZlibRules(std::span<const uint8_t> deflateData)
{
    thread_local const auto dynamic = std::make_unique<Tables>();
    const Tables& fixed = FixedTables();
    BitReader bits(deflateData);
    for (bool last = false; !last;) {
        if (!bits.Ensure(3)) return false;
        last = bits.Take(1) != 0;
        const unsigned type = bits.Take(2);
        if (type == 0) {
            bits.AlignToByte();
            if (!bits.Ensure(32)) return false;
            const unsigned length = bits.Take(16);
            if (bits.Take(16) != (~length & 0xffffu) || !bits.SkipAlignedBytes(length)) return false;
        } else if (type == 1) {
            if (!WalkSymbols(bits, fixed.literals, fixed.distances)) return false;
        } else if (type == 2) {
            if (!ReadDynamicTables(bits, dynamic->literals, dynamic->distances, dynamic->scratch)
                || !WalkSymbols(bits, dynamic->literals, dynamic->distances))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace pellomir::packed_detail
