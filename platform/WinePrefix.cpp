#include "platform/WinePrefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Directory.h"
#include "platform/Utf16.h"

namespace pellomir {

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Where a link (and every link on the way) finally points; empty when it points nowhere or
// loops, since such a drive holds no folder.
std::string ResolvedFolder(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved || !DirectoryExists(resolved.get())) return {};
    return WithSlash(resolved.get());
}

// The names of a Windows path below its drive, with "." and ".." resolved as Windows resolves
// them before it looks at the disk: ".." at the top of the drive stays there.
std::vector<std::string_view> PathNames(std::string_view path)
{
    std::vector<std::string_view> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

std::string Subfolder(const std::string& folder, std::string_view name)
{
    const std::string exact = folder + std::string(name);
    if (DirectoryExists(exact)) return exact + "/";
    for (const DirEntry& entry : ListDirectory(folder, "*"))
        if (entry.isDirectory && SameNameIgnoringCase(entry.name, name)) return folder + entry.name + "/";
    return {};
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

std::string WinePrefixFolder()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') return WithSlash(prefix);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : WithSlash(home) + ".wine/";
}

std::string LocalFolderOfWindowsPath(const std::string& prefixFolder, std::string_view windowsFolder)
{
    return WalkWindowsPath(prefixFolder, windowsFolder).folder;
}

WindowsPathWalk WalkWindowsPath(const std::string& prefixFolder, std::string_view windowsFolder)
{
    using Stop = WindowsPathWalk::Stop;
    WindowsPathWalk walk;
    // Only "X:\..." names a place by itself: "X:name" is relative to the drive's current
    // folder, and UNC and device paths lie outside the prefix's drives.
    if (prefixFolder.empty() || windowsFolder.size() < 3 || !IsAsciiLetter(windowsFolder[0])
        || windowsFolder[1] != ':' || (windowsFolder[2] != '\\' && windowsFolder[2] != '/'))
        return walk;
    if (windowsFolder.find('\0') != std::string_view::npos) return walk;  // no Linux name holds one
    const char drive = static_cast<char>(windowsFolder[0] | 0x20);
    walk.drive = static_cast<char>(drive & ~0x20);
    walk.driveLink = WithSlash(prefixFolder) + "dosdevices/" + drive + ":";
    struct stat link {};
    if (::lstat(walk.driveLink.c_str(), &link) != 0) {
        walk.stop = Stop::NoDriveLink;
        return walk;
    }
    walk.driveFolder = ResolvedFolder(walk.driveLink);
    if (walk.driveFolder.empty()) {
        walk.stop = Stop::DriveLeadsNowhere;
        return walk;
    }
    walk.reached = walk.driveFolder;
    const std::vector<std::string_view> names = PathNames(windowsFolder.substr(3));
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string below = Subfolder(walk.reached, names[i]);
        if (below.empty()) {
            for (size_t j = i; j < names.size(); ++j) walk.missing += std::string(j > i ? "/" : "") + std::string(names[j]);
            walk.stop = Stop::FolderMissing;
            return walk;
        }
        walk.reached = below;
    }
    walk.stop = Stop::Found;
    walk.folder = walk.reached;
    return walk;
}

}  // namespace pellomir
