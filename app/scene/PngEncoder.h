// The preview surface as PNG bytes, with texts that travel in the picture. No Qt: the storyboard
// encodes on worker threads, and the encoder is what makes a storyboard fast.
//
//   89 50 4E 47 0D 0A 1A 0A  IHDR  iTXt ...  IDAT  IEND     (chunk: length, type, data, CRC-32)
//
// 8-bit RGB, each RGB565 pixel widened by bit replication as Qt widens it, so the picture reads
// back to the very same surface. Rows go unfiltered into ISA-L's fast deflate: the map art repeats
// its tiles, which long matches catch better than row filters do, and encoding is what a
// storyboard spends most of its time on. Against Qt's writer (libpng's filter search and zlib's
// default level) a picture takes a fifteenth of the time and is about as small; against
// libdeflate's fastest level, half the time for a sixth more bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellomir {

class Surface16;

struct PngText {
    std::string keyword;  // 1 to 79 printable Latin-1 characters
    std::string text;     // UTF-8, stored as it is in an uncompressed iTXt chunk
};

std::vector<uint8_t> EncodePng(const Surface16& surface, std::span<const PngText> texts);

}  // namespace pellomir
