// Writes packed data files (a little-endian int32 size, then one zlib stream) for the sample
// game, tests and benchmarks. Returns plain byte vectors that the caller owns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellomir {

// The whole packed file for `data`, with `unpackedSize` written in the size field as given
// (tests write sizes that do not match the data on purpose). `level` is zlib's 0..9.
std::vector<uint8_t> PackBytes(std::span<const uint8_t> data, int32_t unpackedSize, int level = 9);

// The packed file with the size field equal to data.size().
std::vector<uint8_t> PackBytes(std::span<const uint8_t> data);

// Writes `bytes` as the whole content of `path`; raises Error when the file cannot be written.
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace pellomir
