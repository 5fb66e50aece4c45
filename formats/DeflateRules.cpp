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

constexpr unsigned MainBits = 11;  // longer codewords continue in a 4-bit subtable
constexpr unsigned SubBits = 15 - MainBits;

// Decode table entry: the bits to drop (codeword plus its extra bits), the codeword length,
// what the symbol is, and its value (a length's base, a code-length symbol), or a subtable index.
constexpr uint32_t DropMask = 0x3f;
constexpr unsigned CodewordShift = 6;
constexpr uint32_t Literal = 0x1000;
constexpr uint32_t EndOfBlock = 0x2000;
constexpr uint32_t Refused = 0x4000;  // a symbol zlib has no meaning for
constexpr uint32_t Subtable = 0x8000;
constexpr unsigned ValueShift = 16;
static_assert(((DropMask | 15u << CodewordShift) & (Literal | EndOfBlock | Refused | Subtable)) == 0);
static_assert((Literal | EndOfBlock | Refused | Subtable) < 1u << ValueShift);

constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { CodeLengths, Literals, Distances };

// The static part of a symbol's entry: its kind and its extra bits.
uint32_t SymbolInfo(Alphabet alphabet, unsigned symbol)
{
    switch (alphabet) {
    case Alphabet::Literals:
        if (symbol < 256) return Literal;
        if (symbol == 256) return EndOfBlock;
        if (symbol > 285) return Refused;
        return uint32_t{LengthBase[symbol - 257]} << ValueShift | LengthExtra[symbol - 257];
    case Alphabet::Distances:
        return symbol > 29 ? Refused : DistanceExtra[symbol];
    case Alphabet::CodeLengths:
        break;
    }
    return symbol << ValueShift;
}

struct Table {
    std::array<uint32_t, 1u << MainBits> main;
    std::array<uint32_t, (1u << MainBits) * (1u << SubBits)> sub;
    // Each literal's bit-reversed codeword and its length; ~0 for a literal the code lacks.
    std::array<uint32_t, 256> literalCode;
    std::array<uint32_t, 256> literalLength;
};

unsigned Reverse(unsigned code, unsigned length)
{
    unsigned result = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) result = result << 1 | (code & 1);
    return result;
}

// Builds `table` for the code lengths `lengths`; false unless they form a complete code
// (zlib accepts a few incomplete ones, but those are left to zlib itself).
bool Build(const uint8_t* lengths, unsigned count, Alphabet alphabet, Table& table)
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
    table.literalCode.fill(~0u);
    table.literalLength.fill(0);
    unsigned subtables = 0;
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = Reverse(next[len]++, len);
        const uint32_t entry = SymbolInfo(alphabet, s) + len + (len << CodewordShift);
        if (alphabet == Alphabet::Literals && s < 256) {
            table.literalCode[s] = reversed;
            table.literalLength[s] = len;
        }
        if (len <= MainBits) {
            for (unsigned i = reversed; i < (1u << MainBits); i += 1u << len) table.main[i] = entry;
            continue;
        }
        const unsigned prefix = reversed & ((1u << MainBits) - 1);
        if ((table.main[prefix] & Subtable) == 0) table.main[prefix] = Subtable | subtables++ << ValueShift;
        uint32_t* sub = &table.sub[(table.main[prefix] >> ValueShift) << SubBits];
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
        if (end_ - next_ >= 8) [[likely]] {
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
    uint64_t Peek() const { return buffer_; }
    void Drop(unsigned bits)
    {
        buffer_ >>= bits;
        count_ -= bits;
    }
    // Decodes one symbol and drops its codeword and extra bits; returns its entry.
    uint32_t Decode(const Table& table)
    {
        uint32_t entry = table.main[buffer_ & ((1u << MainBits) - 1)];
        if (entry & Subtable) [[unlikely]]
            entry = table.sub[((entry >> ValueShift) << SubBits) | ((buffer_ >> MainBits) & ((1u << SubBits) - 1))];
        Drop(entry & DropMask);
        return entry;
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

// Symbols of one Huffman block up to its end-of-block; false at a symbol zlib would refuse.
// `out` is what libdeflate inflated, from the block's first byte at `position`: a literal is
// recognised by comparing the next bits with the codeword of the byte it must have produced,
// which keeps the bit position from waiting on a table lookup. A refill gives at least 56
// bits: three literals take at most 45, a length with extra bits 20, a distance with extra 28.
bool WalkSymbols(BitReader& bits, const Table& literals, const Table& distances, std::span<const uint8_t> out,
                 size_t& position)
{
    for (;;) {
        if (!bits.Refill()) return false;
        int run = 0;
        for (; run < 3 && position < out.size(); ++run) {
            const uint8_t byte = out[position];
            const uint32_t length = literals.literalLength[byte];
            if ((bits.Peek() & ((uint64_t{1} << length) - 1)) != literals.literalCode[byte]) break;
            bits.Drop(length);
            ++position;
        }
        if (run == 3) continue;
        const uint64_t peek = bits.Peek();
        const uint32_t symbol = bits.Decode(literals);
        // A literal other than the byte inflated here: the two readings part ways.
        if (symbol & (Literal | Refused)) return false;
        if (symbol & EndOfBlock) return true;
        const unsigned codeword = (symbol >> CodewordShift) & 15;
        const unsigned extra = (symbol & DropMask) - codeword;
        const size_t length = (symbol >> ValueShift) + ((peek >> codeword) & ((uint64_t{1} << extra) - 1));
        if (!bits.Ensure(28) || (bits.Decode(distances) & Refused)) return false;
        if (length > out.size() - position) return false;
        position += length;
    }
}

// Reads a dynamic block's code lengths and builds its two tables.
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
    if (!Build(codeLengthLengths, 19, Alphabet::CodeLengths, scratch)) return false;

    uint8_t lengths[286 + 30] = {};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        if (!bits.Refill()) return false;
        const unsigned symbol = bits.Decode(scratch) >> ValueShift;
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
    return Build(lengths, literalCount, Alphabet::Literals, literals)
        && Build(lengths + literalCount, distanceCount, Alphabet::Distances, distances);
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
        Build(lengths, 288, Alphabet::Literals, tables->literals);
        std::memset(lengths, 5, 32);
        Build(lengths, 32, Alphabet::Distances, tables->distances);
        return tables;
    }();
    return *fixed;
}

}  // namespace

bool WithinZlibRules(std::span<const uint8_t> deflateData, std::span<const uint8_t> inflated)
{
    size_t position = 0;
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
            if (length > inflated.size() - position) return false;
            position += length;
        } else if (type == 1) {
            if (!WalkSymbols(bits, fixed.literals, fixed.distances, inflated, position)) return false;
        } else if (type == 2) {
            if (!ReadDynamicTables(bits, dynamic->literals, dynamic->distances, dynamic->scratch)) return false;
            // Within a last block whose header zlib accepts, both inflaters read the same symbols;
            // only the blocks before it must be walked to find where the next header starts.
            if (!last && !WalkSymbols(bits, dynamic->literals, dynamic->distances, inflated, position)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace pellomir::packed_detail
