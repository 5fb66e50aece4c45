// How every loader brings a game data file into memory: the file must exist, its extension must
// be the loader's plain one or ".zip" (in any letter case), and the whole file is read, unpacked
// when it is a packed ".zip" file. The caller then parses the stream from position 0.
#pragma once

#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace pellomir {

// Fails with "ファイルが存在しません" for a missing file (a folder does not count) and with
// "未対応のファイルです" for another extension, both before anything is read; then with the
// file's open, read and unpacking errors. A plain file is read with ShareRead, a packed one with
// `packedSharing`.
void ReadDataFile(const std::string& fileName, std::string_view plainExtension, Share packedSharing,
                  MemoryStream& target);

}  // namespace pellomir
