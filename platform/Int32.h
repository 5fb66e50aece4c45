// The game's integers are 32 bits and wrap on overflow. Sums and products of file values are
// taken in 64 bits and wrapped back here, so that positions computed from extreme values come out
// where the game puts them, and no signed overflow (undefined behaviour) happens on the way.
#pragma once

#include <cstdint>

namespace pellomir {

// Two's-complement wrap to 32 bits.
constexpr int32_t Wrap32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace pellomir
