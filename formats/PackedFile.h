// Packed data files ("*.d2m.zip", "*.dtx.zip"): despite the extension not ZIP archives but
//
//   offset 0  int32  UnpackedSize   size the target is set to before inflating
//   offset 4  ...    one zlib stream (RFC 1950) running to the end of the file
//
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace pellomir {

// Inflates the whole file into `target` (empty, at position 0). On return the target holds the
// inflated bytes from offset 0, its size is max(UnpackedSize, inflated length) and its position
// is just after the last inflated byte. Raises Error or ZlibError; the file is always closed.
void ReadPackedFile(const std::string& fileName, MemoryStream& target, Share sharing);

// The first `count` bytes the file unpacks to (fewer when the stream ends first), reading the
// file a small piece at a time and stopping as soon as they are there: a header costs a few
// hundred bytes of the file however large it is. Raises the open and read errors, and zlib's
// for a stream that fails within what is read.
std::vector<uint8_t> ReadPackedFileStart(const std::string& fileName, size_t count, Share sharing);

}  // namespace pellomir
