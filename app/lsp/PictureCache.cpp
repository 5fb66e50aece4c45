/*
 * Keeps PNG pictures in one folder under a byte limit. Prepare makes the folder and closes it to
 * others. Find renews a picture's modification time when the picture is asked for. Added counts a
 * newly written picture, scanning the whole folder on its first call and afterwards adding each
 * new file's size to a running total. When that total passes the limit, Trim removes the pictures
 * with the oldest modification times first, so the ones found least lately go first.
 */
#include "app/lsp/PictureCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Directory.h"
#include "platform/Error.h"

namespace pellomir {

namespace {

struct Picture {
    std::string path;
    uint64_t size = 0;
    timespec time{};
};

std::vector<Picture> PicturesIn(const std::string& folder)
{
    std::vector<Picture> pictures;
    for (const DirEntry& entry : ListDirectory(folder, "*.png")) {
        if (entry.isDirectory || !PictureCache::IsPictureName(entry.name)) continue;
        struct stat info {};
        const std::string path = folder + entry.name;
        // lstat rather than stat: a symbolic link is not a regular file here, so a link is neither
        // counted nor removed.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        pictures.push_back({path, static_cast<uint64_t>(info.st_size), info.st_mtim});
    }
    return pictures;
}

void MakeFolders(const std::string& folder)
{
    // The search starts at 1 so the root's slash makes no empty part; for "/h/u/pellomir/" it
    // makes "/h", "/h/u" and "/h/u/pellomir" in turn, and a part that already exists is passed
    // over.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("cannot write " + folder + ": " + std::strerror(errno));
    }
}

}  // namespace

PictureCache::PictureCache(std::string folder, uint64_t limit) : folder_(std::move(folder)), limit_(limit)
{
    // An empty folder stays empty, and Prepare refuses it.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string PictureCache::DefaultFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute value is taken; a relative XDG_CACHE_HOME falls through to HOME.
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/pellomir/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/pellomir/";
    return {};
}

std::optional<std::string> PictureCache::Find(const std::string& key)
{
    const std::string path = PathOf(key);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return path;
}

bool PictureCache::IsPictureName(const std::string& name)
{
    constexpr size_t kKeyDigits = 32;
    if (name.size() != kKeyDigits + 4 || name.compare(kKeyDigits, 4, ".png") != 0) return false;
    return std::all_of(name.begin(), name.begin() + kKeyDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void PictureCache::Prepare()
{
    if (folder_.empty()) throw Error("there is no cache folder for pictures: HOME is not set");
    // This runs on every call, before the prepared_ check, so a folder removed since then is made
    // again.
    if (!DirectoryExists(folder_)) MakeFolders(folder_);
    if (prepared_) return;
    // The pictures show the scripts' text: a folder that others may open (made so by hand, or
    // by an older program) is closed to all but its user.
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) throw Error("cannot write " + folder_ + ": " + std::strerror(errno));
    // Keeps only the owner's bits: a mode of 0755 becomes 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder_.c_str(), info.st_mode & 0700) != 0)
        throw Error("cannot write " + folder_ + ": " + std::strerror(errno));
    prepared_ = true;
}

void PictureCache::Count()
{
    bytes_ = 0;
    for (const Picture& picture : PicturesIn(folder_)) bytes_ += picture.size;
    // counted_ marks that a full count has been done; after that, Added only adds to bytes_.
    counted_ = bytes_;
}

void PictureCache::Added(const std::string& key)
{
    if (!counted_) {
        Count();
    } else {
        struct stat info {};
        if (::stat(PathOf(key).c_str(), &info) == 0) bytes_ += static_cast<uint64_t>(info.st_size);
    }
    if (bytes_ > limit_) Trim();
}

void PictureCache::Trim()
{
    // Down to nine tenths of the limit, so the next pictures do not each start a trim.
    std::vector<Picture> pictures = PicturesIn(folder_);
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        return a.time.tv_sec != b.time.tv_sec ? a.time.tv_sec < b.time.tv_sec : a.time.tv_nsec < b.time.tv_nsec;
    });
    uint64_t total = 0;
    for (const Picture& picture : pictures) total += picture.size;
    // Dividing first keeps the product from overflowing: the default 209715200 bytes gives
    // 20971520 × 9 = 188743680.
    const uint64_t goal = limit_ / 10 * 9;
    for (const Picture& picture : pictures) {
        if (total <= goal) break;
        // A file that cannot be removed stays counted, so the total can end above the goal.
        if (::unlink(picture.path.c_str()) == 0) total -= picture.size;
    }
    bytes_ = total;
}

}  // namespace pellomir
