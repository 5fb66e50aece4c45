// Packed data files ("*.d2m.zip", "*.dtx.zip"): despite the extension not ZIP archives but
//
//   offset 0  int32  UnpackedSize   size the target is set to before inflating
//   offset 4  ...    one zlib stream (RFC 1950) running to the end of the file
//
#pragma once

#include <string>

#include "platform/Stream.h"

namespace pellomir {

// Inflates the whole file into `target` (empty, at position 0). On return the target holds the
// inflated bytes from offset 0, its size is max(UnpackedSize, inflated length) and its position
// is just after the last inflated byte. Raises Error or ZlibError; the file is always closed.
void ReadPackedFile(const std::string& fileName, MemoryStream& target, Share sharing);

}  // namespace pellomir
