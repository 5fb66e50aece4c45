// Steam's list of its library folders (steamapps/libraryfolders.vdf), read as a tree of quoted
// keys and values in which each key is followed by its value or by a block of keys in braces:
//
//   "libraryfolders"                        the root key
//   {
//       "0"                                 a library, by number
//       {
//           "path"   "/home/u/.local/share/Steam"
//           "apps"   { "228980" "1234" }    (skipped)
//       }
//       "1"   "/mnt/games/SteamLibrary"     the older form: the number's value is the path
//   }
//
// A string is in double quotes, '\' escaping \\, \", \n, \t and \r; a word without quotes ends
// at a blank, a quote or a brace; "//" starts a comment to the end of the line, and a condition
// in brackets ("[$LINUX]") after a value is skipped. The file is read with limits on its size,
// the nesting, a string's length and the number of libraries; the first fault ends the reading
// and is told, and the libraries listed before it are kept. Nothing raises.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir {

struct SteamLibraryList {
    static constexpr size_t MaxFileBytes = size_t{4} << 20;
    static constexpr size_t MaxDepth = 16;
    static constexpr size_t MaxStringBytes = 4096;
    static constexpr size_t MaxLibraries = 256;

    std::vector<std::string> folders;  // absolute paths ending in '/', in the list's order, no repeats
    std::string fault;                 // "line 7: a '}' that closes no block"; empty when read to the end
};

SteamLibraryList ReadSteamLibraryList(std::string_view bytes);

// The same from a file; a file that cannot be read, or is larger than MaxFileBytes, lists no
// library, and `fault` says why ("cannot read it: Permission denied").
SteamLibraryList ReadSteamLibraryListFile(const std::string& fileName);

}  // namespace pellomir
