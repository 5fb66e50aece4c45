// The game folder as its Windows file system would show it on Linux: listings match their
// wildcard and sort their names without regard to letter case, and subfolders are found the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir {

struct DirEntry {
    std::string name;  // the name alone, without the folder
    bool isDirectory;  // symlinks count as what they point to; a broken one as a file
};

// Entries of `folder` ("" is the current folder) whose names match `pattern` ('*' any run of
// bytes, '?' one byte, letters without regard to case): files, directories and hidden entries,
// never "." or "..". Sorted by CompareText, ties in byte order. A folder that is missing or
// cannot be read gives an empty list.
std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern);

// The path of the subfolder of `folder` whose name equals `name` without regard to case (the
// first in listing order), ending in '/'; folder + name + "/" when there is none. A '/' is put
// between a non-empty folder and the name when the folder lacks one.
std::string FindSubfolder(const std::string& folder, const std::string& name);

// A regular file, or a symlink to one; a directory is not a file.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// What tells one state of a file from another without reading it: the file it is (device and
// inode, after symbolic links), its size and the time it was last written. A file that is missing
// or cannot be examined has the stamp of all zeros.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp FileStampOf(const std::string& path);

// The wildcard test used by ListDirectory.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace pellomir
