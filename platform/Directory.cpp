/*
 * Lists and tests folders through POSIX calls. ListDirectory reads a folder, keeps the names that
 * MatchesWildcard accepts, marks which are folders and sorts them. FindSubfolder searches that
 * listing for a folder whose name SameText matches. FileExists, DirectoryExists and FileStampOf
 * stat a path, following links.
 */
#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Text.h"

namespace pellomir {

namespace {

bool SameLetter(char a, char b)
{
    return SameText(std::string_view(&a, 1), std::string_view(&b, 1));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Adds a slash only when the folder lacks one; an empty folder gives the bare name.
std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

// '?' takes any one byte and '*' any run; other letters are compared by SameText. Example: "a.b"
// against "*b" fails on 'a' and on '.', moving the star's start each time, then matches 'b',
// ending with the pattern used up.
bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    // Greedy match with one backtrack point: the last '*' seen and where it started to match.
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern)
{
    std::vector<DirEntry> entries;
    // An empty folder means the working directory; a folder that cannot be opened gives an empty
    // list, not an error.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return entries;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchesWildcard(name, pattern)) continue;
        // The listing's own type answers for all but links and file systems that give none, which
        // are looked up (through the link) as before: a game's folders hold thousands of files.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
            struct stat info {};
            // Flag 0 follows a link, so a link to a folder counts as a folder; a failed lookup
            // counts as a file.
            isDirectory = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({std::string(name), isDirectory});
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int order = CompareText(a.name, b.name);
        // Plain byte order breaks CompareText ties, so names it counts equal still sort the same
        // way on every run.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

std::string FindSubfolder(const std::string& folder, const std::string& name)
{
    for (const DirEntry& entry : ListDirectory(folder, "*"))
        if (entry.isDirectory && SameText(entry.name, name)) return JoinFolder(folder, entry.name) + "/";
    // With no match, the name is joined as given, so callers always get a path ending in '/'.
    return JoinFolder(folder, name) + "/";
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileStamp FileStampOf(const std::string& path)
{
    struct stat info {};
    // A path that is empty or cannot be stat'ed gives a default-constructed stamp.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace pellomir
