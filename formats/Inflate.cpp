// Decoding follows RFC 1951; what counts as valid follows zlib's inflate, which is stricter than
// the RFC in a few corners a crafted file can reach with a matching checksum:
//
//   fixed block     length symbols 286/287 and distance symbols 30/31 are errors
//   dynamic header  HLIT > 286 or HDIST > 30; an incomplete or over-full code-length code; a
//                   repeat (16) with nothing before it, or any repeat running past the last length;
//                   no end-of-block code
//   codes           over-full codes are errors; incomplete ones only when a single one-bit code
//                   is all there is (or, for distances, no code at all), and then the missing
//                   bit patterns are errors when met
//   distances       farther back than the bytes produced so far are errors
//
// Refusing more than zlib is harmless (zlib then decides); accepting more is not.
#include "formats/Inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PELLOMIR_INFLATE_WIDE 1
#endif

namespace pellomir::packed_detail {

namespace {

constexpr unsigned MaxCodeLength = 15;
constexpr unsigned LitlenTableBits = 11;
constexpr unsigned DistanceTableBits = 8;
constexpr unsigned CodeLengthTableBits = 7;
constexpr unsigned LitlenSymbols = 288;  // 286 and 287 exist only in fixed blocks, as errors
constexpr unsigned DistanceSymbols = 32;  // 30 and 31 likewise
constexpr unsigned CodeLengthSymbols = 19;
constexpr unsigned MaxDynamicLitlen = 286;
constexpr unsigned MaxDynamicDistances = 30;

// A decode table entry:
//   bits  0..7   bits this entry consumes (codeword, plus extra bits for lengths and distances)
//   bits  8..11  codeword length (a subtable link: the subtable's index bits)
//   bit  12      end of block      bit 13  subtable link
//   bit  14      invalid symbol    bit 15  literal
//   bits 16..31  literal byte, length or distance base, code-length symbol, or subtable start
constexpr uint32_t EndFlag = 0x1000;
constexpr uint32_t SubtableFlag = 0x2000;
constexpr uint32_t InvalidFlag = 0x4000;
constexpr uint32_t LiteralFlag = 0x8000;

// Longest subtable: the longest code past the primary table's bits.
constexpr size_t LitlenTableSize = (1u << LitlenTableBits) + LitlenSymbols * (1u << (MaxCodeLength - LitlenTableBits));
constexpr size_t DistanceTableSize =
    (1u << DistanceTableBits) + DistanceSymbols * (1u << (MaxCodeLength - DistanceTableBits));

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Each symbol's entry without its codeword length: kind, value and number of extra bits.
struct SymbolEntries {
    std::array<uint32_t, LitlenSymbols> litlen{};
    std::array<uint32_t, DistanceSymbols> distance{};
    std::array<uint32_t, CodeLengthSymbols> codeLength{};

    constexpr SymbolEntries()
    {
        for (uint32_t s = 0; s < LitlenSymbols; ++s) {
            if (s < 256) litlen[s] = s << 16 | LiteralFlag;
            else if (s == 256) litlen[s] = EndFlag;
            else if (s <= 285) litlen[s] = uint32_t{LengthBase[s - 257]} << 16 | LengthExtra[s - 257];
            else litlen[s] = InvalidFlag;
        }
        for (uint32_t s = 0; s < DistanceSymbols; ++s)
            distance[s] = s < 30 ? uint32_t{DistanceBase[s]} << 16 | DistanceExtra[s] : InvalidFlag;
        for (uint32_t s = 0; s < CodeLengthSymbols; ++s) codeLength[s] = s << 16;
    }
};
constexpr SymbolEntries Symbols;

constexpr std::array<uint8_t, 256> ReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
        table[i] = static_cast<uint8_t>(r);
    }
    return table;
}();

unsigned Reverse(unsigned code, unsigned length)
{
    const unsigned r = unsigned{ReversedBytes[code & 0xff]} << 8 | ReversedBytes[(code >> 8) & 0xff];
    return r >> (16 - length);
}

// Which incomplete codes zlib lets through (it refuses every over-full one).
enum class Incomplete {
    Refused,        // code-length codes
    SingleOneBit,   // literal/length codes: one symbol of one bit
    SingleOrEmpty,  // distance codes: one symbol of one bit, or none at all
};

// Builds the decode table for `count` code lengths; false when zlib would refuse the code.
// `entries` gives each symbol's entry without its codeword length.
bool BuildTable(const uint8_t* lengths, unsigned count, const uint32_t* entries, unsigned tableBits,
                Incomplete incomplete, uint32_t* table)
{
    unsigned perLength[MaxCodeLength + 1] = {};
    for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= MaxCodeLength; ++len) {
        left = 2 * left - static_cast<int>(perLength[len]);
        if (left < 0) return false;
        if (perLength[len] != 0) longest = len;
    }
    if (left > 0) {
        const bool allowed = (incomplete == Incomplete::SingleOneBit && longest == 1)
            || (incomplete == Incomplete::SingleOrEmpty && longest <= 1);
        if (!allowed) return false;
        // The bit patterns no codeword covers decode as errors, as in zlib.
        for (size_t i = 0; i < (size_t{1} << tableBits); ++i) table[i] = InvalidFlag | 1u << 8 | 1u;
    }

    // Symbols in canonical order: by codeword length, then by symbol.
    unsigned offsets[MaxCodeLength + 2] = {};
    for (unsigned len = 1; len <= MaxCodeLength; ++len) offsets[len + 1] = offsets[len] + perLength[len];
    uint16_t sorted[LitlenSymbols];
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] != 0) sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);

    const unsigned subtableBits = longest > tableBits ? longest - tableBits : 0;
    const uint32_t mainMask = (1u << tableBits) - 1;
    uint32_t nextSubtable = 1u << tableBits;
    uint32_t currentPrefix = ~0u;
    uint32_t* subtable = nullptr;
    unsigned code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= longest; ++len, code <<= 1) {
        for (unsigned n = 0; n < perLength[len]; ++n, ++code) {
            const unsigned symbol = sorted[index++];
            const unsigned reversed = Reverse(code, len);
            if (len <= tableBits) {
                const uint32_t entry = entries[symbol] + (len << 8) + len;
                for (unsigned i = reversed; i <= mainMask; i += 1u << len) table[i] = entry;
                continue;
            }
            // Canonical codes sharing their first tableBits bits come one after another.
            const uint32_t prefix = reversed & mainMask;
            if (prefix != currentPrefix) {
                currentPrefix = prefix;
                table[prefix] = nextSubtable << 16 | SubtableFlag | subtableBits << 8 | tableBits;
                subtable = table + nextSubtable;
                nextSubtable += 1u << subtableBits;
            }
            const unsigned rest = len - tableBits;
            const uint32_t entry = entries[symbol] + (rest << 8) + rest;
            for (unsigned i = reversed >> tableBits; i < (1u << subtableBits); i += 1u << rest) subtable[i] = entry;
        }
    }
    return true;
}

struct FixedTables {
    std::array<uint32_t, 1u << LitlenTableBits> litlen{};
    std::array<uint32_t, 1u << DistanceTableBits> distance{};

    FixedTables()
    {
        uint8_t lengths[LitlenSymbols];
        for (unsigned s = 0; s < LitlenSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        BuildTable(lengths, LitlenSymbols, Symbols.litlen.data(), LitlenTableBits, Incomplete::Refused, litlen.data());
        std::memset(lengths, 5, DistanceSymbols);
        BuildTable(lengths, DistanceSymbols, Symbols.distance.data(), DistanceTableBits, Incomplete::Refused,
                   distance.data());
    }
};

const FixedTables& Fixed()
{
    static const FixedTables tables;
    return tables;
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only; see the static_assert below
}

void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Unaligned chunks of 16 and 32 bytes, as the compiler's vector types: single moves where the
// processor has them (32 bytes with AVX2), pairs of smaller ones elsewhere, never a detour
// through the stack.
// (Declared with typedef: clang drops the alignment of an alias declaration's vector type.)
typedef uint8_t Vector16 __attribute__((vector_size(16)));
typedef uint8_t Vector32 __attribute__((vector_size(32)));
typedef Vector16 Chunk16 __attribute__((aligned(1), may_alias));
typedef Vector32 Chunk32 __attribute__((aligned(1), may_alias));
static_assert(alignof(Chunk16) == 1 && alignof(Chunk32) == 1);

// 16 bytes from at least 16 bytes back.
[[gnu::always_inline]] inline void Copy16(uint8_t* to, const uint8_t* from)
{
    *reinterpret_cast<Chunk16*>(to) = *reinterpret_cast<const Chunk16*>(from);
}

// 32 bytes from at least 32 bytes back; as one move only where AVX2 is on (`Wide`), since
// without it the compiler takes 32-byte vectors apart through the stack.
template <bool Wide>
[[gnu::always_inline]] inline void Copy32(uint8_t* to, const uint8_t* from)
{
    if constexpr (Wide) {
        *reinterpret_cast<Chunk32*>(to) = *reinterpret_cast<const Chunk32*>(from);
    } else {
        Copy16(to, from);
        Copy16(to + 16, from + 16);
    }
}

static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");

constexpr uint64_t LowBits(unsigned n) { return (uint64_t{1} << n) - 1; }

// Reading past the end feeds zero bytes, up to this many; a stream that consumes any of them is
// refused at the end, and one that needs more is refused at once.
constexpr size_t MaxPhantomBytes = 8;

#if defined(PELLOMIR_INFLATE_WIDE)
bool HasBmi2Avx2()
{
    static const bool has = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2");
    return has;
}
#endif

class Inflater {
public:
    Inflater(std::span<const uint8_t> stream, std::span<uint8_t> out)
        : begin_(stream.data()), in_(stream.data()), end_(stream.data() + stream.size()), outBegin_(out.data()),
          out_(out.data()), outEnd_(out.data() + out.size())
    {
    }

    bool Run()
    {
        if (end_ - in_ < 6) return false;
        const unsigned cmf = in_[0], flg = in_[1];
        // Method 8, a window of at most 32 KB, the check bits, and no preset dictionary.
        if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return false;
        in_ += 2;

        bool last = false;
        while (!last) {
            if (!Refill()) return false;
            last = (bits_ & 1) != 0;
            const unsigned type = (bits_ >> 1) & 3;
            Drop(3);
            bool ok = false;
            if (type == 0) ok = Stored();
            else if (type == 1) ok = Codes(Fixed().litlen.data(), Fixed().distance.data());
            else if (type == 2) ok = Dynamic();
            if (!ok) return false;
        }
        // The trailer starts at the next byte boundary and must end the stream exactly.
        const size_t position = BytePosition();
        if (position > static_cast<size_t>(end_ - begin_) || static_cast<size_t>(end_ - begin_) - position != 4)
            return false;
        if (out_ != outEnd_) return false;
        const uint8_t* trailer = begin_ + position;
        const uint32_t expected = uint32_t{trailer[0]} << 24 | uint32_t{trailer[1]} << 16 | uint32_t{trailer[2]} << 8
            | trailer[3];
        SumUpTo(outEnd_);
        return adler_ == expected;
    }

private:
    // Tops the bit buffer up to at least 56 bits. Bits above the count are the following input
    // bytes already, so OR-ing the same bytes in again later changes nothing.
    [[gnu::always_inline]] bool Refill()
    {
        if (end_ - in_ >= 8) [[likely]] {
            bits_ |= Load64(in_) << count_;
            in_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        while (count_ < 56) {
            if (in_ != end_) {
                bits_ |= uint64_t{*in_++} << count_;
            } else {
                if (++phantom_ > MaxPhantomBytes) return false;
            }
            count_ += 8;
        }
        return true;
    }

    [[gnu::always_inline]] void Drop(unsigned n)
    {
        bits_ >>= n;
        count_ -= n;
    }

    [[gnu::always_inline]] uint32_t Take(unsigned n)
    {
        const auto v = static_cast<uint32_t>(bits_ & LowBits(n));
        Drop(n);
        return v;
    }

    // The offset of the first byte not yet (even partly) consumed, phantom bytes included.
    size_t BytePosition() const { return static_cast<size_t>(in_ - begin_) + phantom_ - count_ / 8; }

    bool Stored()
    {
        Drop(count_ & 7);
        const size_t position = BytePosition();
        const size_t size = static_cast<size_t>(end_ - begin_);
        if (position > size || size - position < 4) return false;
        const uint8_t* p = begin_ + position;
        const unsigned length = p[0] | unsigned{p[1]} << 8;
        const unsigned complement = p[2] | unsigned{p[3]} << 8;
        if ((length ^ 0xffff) != complement) return false;
        if (size - position - 4 < length || static_cast<size_t>(outEnd_ - out_) < length) return false;
        std::memcpy(out_, p + 4, length);
        out_ += length;
        in_ = p + 4 + length;
        bits_ = 0;
        count_ = 0;
        phantom_ = 0;
        return true;
    }

    bool Dynamic()
    {
        if (!Refill()) return false;
        const unsigned litlenCount = Take(5) + 257;
        const unsigned distanceCount = Take(5) + 1;
        const unsigned codeLengthCount = Take(4) + 4;
        if (litlenCount > MaxDynamicLitlen || distanceCount > MaxDynamicDistances) return false;

        uint8_t codeLengthLengths[CodeLengthSymbols] = {};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            if (!Refill()) return false;
            codeLengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
        }
        uint32_t codeLengthTable[1u << CodeLengthTableBits];
        if (!BuildTable(codeLengthLengths, CodeLengthSymbols, Symbols.codeLength.data(), CodeLengthTableBits,
                        Incomplete::Refused, codeLengthTable))
            return false;

        // One run of lengths for both codes: zlib lets a repeat cross from one into the other.
        uint8_t lengths[MaxDynamicLitlen + MaxDynamicDistances];
        const unsigned total = litlenCount + distanceCount;
        unsigned have = 0;
        while (have < total) {
            if (!Refill()) return false;
            const uint32_t entry = codeLengthTable[bits_ & LowBits(CodeLengthTableBits)];
            Drop(entry & 0xff);
            const unsigned symbol = entry >> 16;
            if (symbol < 16) {
                lengths[have++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            unsigned repeat = 0;
            if (symbol == 16) {
                if (have == 0) return false;
                value = lengths[have - 1];
                repeat = 3 + Take(2);
            } else if (symbol == 17) {
                repeat = 3 + Take(3);
            } else {
                repeat = 11 + Take(7);
            }
            if (repeat > total - have) return false;
            std::memset(lengths + have, value, repeat);
            have += repeat;
        }
        if (lengths[256] == 0) return false;
        if (!BuildTable(lengths, litlenCount, Symbols.litlen.data(), LitlenTableBits, Incomplete::SingleOneBit,
                        litlen_.data()))
            return false;
        if (!BuildTable(lengths + litlenCount, distanceCount, Symbols.distance.data(), DistanceTableBits,
                        Incomplete::SingleOrEmpty, distance_.data()))
            return false;
        return Codes(litlen_.data(), distance_.data());
    }

    // Decodes the symbols of one block up to its end-of-block code. The same loop is built twice:
    // once for any x86-64 (or other) processor, once for one with BMI2 and AVX2, whose shifts
    // by a register and 32-byte moves shorten every round.
    bool Codes(const uint32_t* litlen, const uint32_t* distance)
    {
#if defined(PELLOMIR_INFLATE_WIDE)
        if (HasBmi2Avx2()) return CodesWide(litlen, distance);
#endif
        return CodesPortable(litlen, distance);
    }

    bool CodesPortable(const uint32_t* litlen, const uint32_t* distance) { return DecodeCodes<false>(litlen, distance); }
#if defined(PELLOMIR_INFLATE_WIDE)
    __attribute__((target("bmi2,avx2"))) bool CodesWide(const uint32_t* litlen, const uint32_t* distance)
    {
        return DecodeCodes<true>(litlen, distance);
    }
#endif

    // Checksums the output up to `end`; the fast loop calls it every SumChunk bytes, while what
    // it just wrote is still in the cache, rather than once over the whole output at the end.
    void SumUpTo(const uint8_t* end)
    {
        adler_ = Adler32(adler_, {summed_, static_cast<size_t>(end - summed_)});
        summed_ = end;
    }

    // A fast loop while plenty of input and output room remain, then a careful one for the last
    // bytes of either.
    template <bool Wide>
    [[gnu::always_inline]] bool DecodeCodes(const uint32_t* litlen, const uint32_t* distance)
    {
        uint64_t bits = bits_;
        unsigned count = count_;
        const uint8_t* in = in_;
        const uint8_t* const inEnd = end_;
        uint8_t* out = out_;
        uint8_t* const outBegin = outBegin_;
        uint8_t* const outEnd = outEnd_;
        constexpr uint64_t litlenMask = LowBits(LitlenTableBits);
        constexpr uint64_t distanceMask = LowBits(DistanceTableBits);

        // Room for a round's refill (at most 7 bytes) with a margin; for one match (258 bytes)
        // plus the chunks the copy may write past it.
        constexpr ptrdiff_t FastInput = 16;
        constexpr ptrdiff_t FastOutput = 258 + 64;
        constexpr ptrdiff_t SumChunk = 64 * 1024;
        // In the fast loop only the low byte of `count` is the bit count: whole entries are
        // taken off it, which leaves the bits above to whatever the borrows make of them.
        const auto refill = [&]() __attribute__((always_inline)) {
            bits |= Load64(in) << static_cast<uint8_t>(count);
            in += 7 - ((count >> 3) & 7);
            count |= 56;
        };
        const auto consume = [&](uint32_t entry) __attribute__((always_inline)) {
            bits >>= entry & 63;
            count -= entry;
        };
        // The extra bits of a length or distance entry, from the bits before it was consumed.
        const auto extra = [](uint64_t saved, uint32_t entry) __attribute__((always_inline)) {
            uint64_t low;
            if constexpr (Wide) {
                asm("bzhi %q2, %1, %0" : "=r"(low) : "r"(saved), "r"(entry) : "cc");
            } else {
                low = saved & LowBits(entry & 0xff);
            }
            return static_cast<size_t>(low >> ((entry >> 8) & 63));
        };

        while (inEnd - in >= FastInput && outEnd - out >= FastOutput) {
            if (out - summed_ >= SumChunk) SumUpTo(out);
            const uint8_t* const inStop = inEnd - FastInput;
            uint8_t* const outStop = out + std::min(outEnd - out - FastOutput, SumChunk - (out - summed_));
            // A word refill leaves all 64 bits of the buffer real input, so after a round's
            // at most 48 bits there are still 16: the next entry is looked up from them before
            // the refill, which then runs beside the match copy.
            refill();
            uint32_t entry = litlen[bits & litlenMask];
            while (in <= inStop && out <= outStop) {
                uint64_t saved = bits;
                consume(entry);
                if (entry & LiteralFlag) {
                    // Up to two more literals from primary entries (at most 33 bits in all).
                    auto literal = static_cast<uint8_t>(entry >> 16);
                    entry = litlen[bits & litlenMask];
                    *out++ = literal;
                    if (entry & LiteralFlag) {
                        consume(entry);
                        literal = static_cast<uint8_t>(entry >> 16);
                        entry = litlen[bits & litlenMask];
                        *out++ = literal;
                        if (entry & LiteralFlag) {
                            consume(entry);
                            literal = static_cast<uint8_t>(entry >> 16);
                            entry = litlen[bits & litlenMask];
                            *out++ = literal;
                        }
                    }
                    refill();
                    continue;
                }
                // Long codes, the end of the block and errors share one test on the way to a match.
                if (entry & (SubtableFlag | EndFlag | InvalidFlag)) [[unlikely]] {
                    if (entry & SubtableFlag) {
                        // The primary entry consumed only the table bits.
                        entry = litlen[(entry >> 16) + (bits & LowBits((entry >> 8) & 0xf))];
                        saved = bits;
                        consume(entry);
                        if (entry & LiteralFlag) {
                            const auto literal = static_cast<uint8_t>(entry >> 16);
                            entry = litlen[bits & litlenMask];
                            *out++ = literal;
                            refill();
                            continue;
                        }
                    }
                    if (entry & (EndFlag | InvalidFlag)) {
                        bits_ = bits, count_ = count & 0xff, in_ = in, out_ = out;
                        return (entry & EndFlag) != 0;
                    }
                }
                const size_t length = (entry >> 16) + extra(saved, entry);

                entry = distance[bits & distanceMask];
                if (entry & SubtableFlag) {
                    bits >>= DistanceTableBits;
                    count -= DistanceTableBits;
                    entry = distance[(entry >> 16) + (bits & LowBits((entry >> 8) & 0xf))];
                }
                saved = bits;
                consume(entry);
                const size_t dist = (entry >> 16) + extra(saved, entry);
                if (dist - 1 >= static_cast<size_t>(out - outBegin)) {
                    bits_ = bits, count_ = count & 0xff, in_ = in, out_ = out;
                    return false;
                }
                entry = litlen[bits & litlenMask];
                refill();

                // Whole chunks, up to 63 bytes past the match; later output overwrites them.
                uint8_t* dst = out;
                const uint8_t* src = out - dist;
                out += length;
                if (dist >= 32) {
                    Copy32<Wide>(dst, src);
                    Copy32<Wide>(dst + 32, src + 32);
                    dst += 64, src += 64;
                    while (dst < out) {
                        Copy32<Wide>(dst, src);
                        dst += 32, src += 32;
                    }
                } else if (dist >= 16) {
                    Copy16(dst, src);
                    Copy16(dst + 16, src + 16);
                    Copy16(dst + 32, src + 32);
                    dst += 48, src += 48;
                    while (dst < out) {
                        Copy16(dst, src);
                        dst += 16, src += 16;
                    }
                } else if (dist >= 8) {
                    Store64(dst, Load64(src));
                    Store64(dst + 8, Load64(src + 8));
                    Store64(dst + 16, Load64(src + 16));
                    Store64(dst + 24, Load64(src + 24));
                    Store64(dst + 32, Load64(src + 32));
                    dst += 40, src += 40;
                    while (dst < out) {
                        Store64(dst, Load64(src));
                        dst += 8, src += 8;
                    }
                } else if (dist == 1) {
                    const uint64_t word = 0x0101010101010101ull * *src;
                    Store64(dst, word);
                    Store64(dst + 8, word);
                    Store64(dst + 16, word);
                    Store64(dst + 24, word);
                    dst += 32;
                    while (dst < out) {
                        Store64(dst, word);
                        dst += 8;
                    }
                } else {
                    // Each word holds one whole period of the pattern and more.
                    do {
                        Store64(dst, Load64(src));
                        dst += dist, src += dist;
                    } while (dst < out);
                }
            }
        }

        count &= 0xff;
        for (;;) {
            if (inEnd - in >= 8) {
                refill();
            } else {
                bits_ = bits, count_ = count & 0xff, in_ = in;
                if (!Refill()) break;
                bits = bits_, count = count_, in = in_;
            }
            uint32_t entry = litlen[bits & litlenMask];
            if (entry & SubtableFlag) {
                bits >>= LitlenTableBits;
                count -= LitlenTableBits;
                entry = litlen[(entry >> 16) + (bits & LowBits((entry >> 8) & 0xf))];
            }
            uint64_t saved = bits;
            consume(entry);
            if (entry & LiteralFlag) {
                if (out == outEnd) break;
                *out++ = static_cast<uint8_t>(entry >> 16);
                continue;
            }
            if (entry & (EndFlag | InvalidFlag)) {
                bits_ = bits, count_ = count & 0xff, in_ = in, out_ = out;
                return (entry & EndFlag) != 0;
            }
            const size_t length = (entry >> 16) + extra(saved, entry);

            entry = distance[bits & distanceMask];
            if (entry & SubtableFlag) {
                bits >>= DistanceTableBits;
                count -= DistanceTableBits;
                entry = distance[(entry >> 16) + (bits & LowBits((entry >> 8) & 0xf))];
            }
            saved = bits;
            consume(entry);
            if (entry & InvalidFlag) break;
            const size_t dist = (entry >> 16) + extra(saved, entry);
            if (dist > static_cast<size_t>(out - outBegin) || length > static_cast<size_t>(outEnd - out)) break;
            const uint8_t* src = out - dist;
            for (size_t i = 0; i < length; ++i) out[i] = src[i];
            out += length;
        }
        bits_ = bits, count_ = count & 0xff, in_ = in, out_ = out;
        return false;
    }

    const uint8_t* const begin_;
    const uint8_t* in_;
    const uint8_t* const end_;
    uint8_t* const outBegin_;
    uint8_t* out_;
    uint8_t* const outEnd_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    size_t phantom_ = 0;
    const uint8_t* summed_ = outBegin_;  // the output before it is in adler_
    uint32_t adler_ = 1;
    std::array<uint32_t, LitlenTableSize> litlen_;
    std::array<uint32_t, DistanceTableSize> distance_;
};

constexpr uint32_t AdlerBase = 65521;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PELLOMIR_ADLER_AVX2 1

uint64_t HorizontalSum(__m256i v) __attribute__((target("avx2")));
uint64_t HorizontalSum(__m256i v)
{
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint64_t total = 0;
    for (const uint32_t lane : lanes) total += lane;
    return total;
}

// Whole 32-byte chunks of the sum, in blocks small enough that no 32-bit lane overflows (with
// 1024 chunks the sums before each chunk add up to at most 1020 x 1024^2 per lane):
// the weighted sum of a block is its length times the sum before it, plus 32 times the sum
// of the chunk sums before each chunk, plus each byte times its distance from the block end.
void Adler32Avx2(uint64_t& a, uint64_t& b, const uint8_t*& p, size_t& n) __attribute__((target("avx2")));
void Adler32Avx2(uint64_t& a, uint64_t& b, const uint8_t*& p, size_t& n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_set_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                            22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    while (n >= 32) {
        const size_t chunks = std::min<size_t>(n / 32, 1024);
        __m256i sum = zero, prefixSums = zero, weighted = zero;
        for (size_t c = 0; c < chunks; ++c) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * c));
            prefixSums = _mm256_add_epi32(prefixSums, sum);
            sum = _mm256_add_epi32(sum, _mm256_sad_epu8(v, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        b += 32 * chunks * a + 32 * HorizontalSum(prefixSums) + HorizontalSum(weighted);
        a += HorizontalSum(sum);
        a %= AdlerBase;
        b %= AdlerBase;
        p += 32 * chunks;
        n -= 32 * chunks;
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, std::span<const uint8_t> bytes)
{
    uint64_t a = adler & 0xffff;
    uint64_t b = adler >> 16;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
#if defined(PELLOMIR_ADLER_AVX2)
    if (HasAvx2()) Adler32Avx2(a, b, p, n);
#endif
#if defined(__SSE2__)
    // Blocks of up to 128 chunks of 16 bytes: per column byte sums stay below 2^15 for the
    // signed multiply-add, and every sum fits 32 bits before the reduction.
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    while (n >= 16) {
        const size_t chunks = std::min<size_t>(n / 16, 128);
        __m128i sum = zero;        // a: byte sums
        __m128i prefixSums = zero; // sum over chunks of the byte sums before it
        __m128i columnsLow = zero, columnsHigh = zero;
        for (size_t c = 0; c < chunks; ++c) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
            prefixSums = _mm_add_epi32(prefixSums, sum);
            sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
            columnsLow = _mm_add_epi16(columnsLow, _mm_unpacklo_epi8(v, zero));
            columnsHigh = _mm_add_epi16(columnsHigh, _mm_unpackhi_epi8(v, zero));
        }
        const __m128i weighted =
            _mm_add_epi32(_mm_madd_epi16(columnsLow, weightsLow), _mm_madd_epi16(columnsHigh, weightsHigh));
        alignas(16) uint32_t s[4], ps[4], w[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), sum);
        _mm_store_si128(reinterpret_cast<__m128i*>(ps), prefixSums);
        _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
        const uint64_t blockSum = uint64_t{s[0]} + s[2];
        const uint64_t blockPrefix = uint64_t{ps[0]} + ps[2];
        const uint64_t blockWeighted = uint64_t{w[0]} + w[1] + w[2] + w[3];
        b += 16 * chunks * a + 16 * blockPrefix + blockWeighted;
        a += blockSum;
        a %= AdlerBase;
        b %= AdlerBase;
        p += 16 * chunks;
        n -= 16 * chunks;
    }
#endif
    while (n > 0) {
        const size_t block = std::min<size_t>(n, 4096);
        for (size_t i = 0; i < block; ++i) {
            a += p[i];
            b += a;
        }
        a %= AdlerBase;
        b %= AdlerBase;
        p += block;
        n -= block;
    }
    return static_cast<uint32_t>(b << 16 | a);
}

bool InflateZlibExactly(std::span<const uint8_t> stream, std::span<uint8_t> out)
{
    // The tables (about 43 KB) live on the heap; without memory zlib decides.
    const std::unique_ptr<Inflater> inflater(new (std::nothrow) Inflater(stream, out));
    return inflater && inflater->Run();
}

}  // namespace pellomir::packed_detail
