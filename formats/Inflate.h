// A strict one-shot inflater for the zlib stream of a packed file held whole in memory:
//
//   +-----+-----+------------------------------+-----------------+
//   | CMF | FLG | deflate blocks (RFC 1951)    | Adler-32 (BE)   |
//   +-----+-----+------------------------------+-----------------+
//   CMF: method 8, window <= 32 KB; FLG: no preset dictionary, (CMF*256+FLG) % 31 == 0
//   each block: BFINAL(1) BTYPE(2), then stored (LEN, ~LEN, bytes), fixed or dynamic codes
//
// It only ever says yes to a stream zlib's inflate would accept with the same result; anything
// zlib refuses, and the corners it is not sure about, get a no, and zlib decides.
#pragma once

#include <cstdint>
#include <span>

namespace pellomir::packed_detail {

// Inflates `stream`, which must hold exactly one zlib stream and nothing after it, into `out`,
// which it must fill exactly. True when it did; false when zlib has to decide, and then `out`
// holds unspecified bytes. Borrows both spans.
bool InflateZlibExactly(std::span<const uint8_t> stream, std::span<uint8_t> out);

// Adler-32 of `bytes` continued from `adler` (1 for a fresh sum), as the zlib trailer holds it.
uint32_t Adler32(uint32_t adler, std::span<const uint8_t> bytes);

}  // namespace pellomir::packed_detail
