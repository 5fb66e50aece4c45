// File name parts. Linux paths split at '/'; the folder part of a Windows path (a chosen file of
// the game) splits at '\' or ':' with Shift-JIS double-byte characters stepped over whole.
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// The extension from the last "." of the file name, the dot included; empty when the name has
// none. The name starts after the last '/', '\' or ':'.
std::string ExtractFileExt(std::string_view path);

// Everything up to and including the last '/'; empty when there is none.
std::string ExtractFilePath(std::string_view path);

// Everything up to and including the last '\' or ':' of a Shift-JIS Windows path. The second
// byte of a double-byte character may be 0x5C ("表" is 0x95 0x5C) and is never a separator.
std::string ExtractFilePathCp932(std::string_view windowsPath);

}  // namespace pellomir
