// A small seeded generator for the procedural sample game. The sample must come out byte for
// byte the same on every run and every standard library, so it never uses std:: distributions.
#pragma once

#include <cstdint>

namespace pellomir {

// SplitMix64: one 64-bit state, full period, good enough mixing for art.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // An integer in [lo, hi], both included.
    int32_t Range(int32_t lo, int32_t hi)
    {
        if (hi <= lo)
            return lo;
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
    }

    // A number in [0, 1) with 24 bits of resolution, exact in float and double alike.
    double Unit() { return static_cast<double>(Next() >> 40) / 16777216.0; }

    // True with the given chance in percent.
    bool Percent(int32_t chance) { return Range(0, 99) < chance; }

private:
    uint64_t state_;
};

// A stateless hash of a few integers, for textures that must not depend on drawing order.
inline uint32_t HashInts(int32_t a, int32_t b, int32_t c = 0)
{
    uint64_t z = static_cast<uint64_t>(static_cast<uint32_t>(a)) * 0x9E3779B97F4A7C15ull;
    z ^= static_cast<uint64_t>(static_cast<uint32_t>(b)) * 0xC2B2AE3D27D4EB4Full;
    z ^= static_cast<uint64_t>(static_cast<uint32_t>(c)) * 0x165667B19E3779F9ull;
    z = (z ^ (z >> 29)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 32)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 29));
}

}  // namespace pellomir
