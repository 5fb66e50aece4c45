// The server's pictures on disk: PNG files named by what they show, in the user's cache folder
// ($XDG_CACHE_HOME/pellomir/, else ~/.cache/pellomir/), kept under a size limit by removing the
// pictures used longest ago first. A picture used again has its time renewed. Only the names the
// cache writes (a key of 32 hexadecimal digits, ".png") are counted and removed: anything else in
// the folder is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellomir {

inline constexpr uint64_t kPictureCacheLimit = 200ull << 20;

class PictureCache {
public:
    // `folder` ends in '/'; made (for the user alone) on the first picture stored.
    explicit PictureCache(std::string folder, uint64_t limit = kPictureCacheLimit);

    // The user's cache folder for the program, ending in '/'; empty without HOME and XDG_CACHE_HOME.
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }
    // Whether a file name is one the cache writes: 32 lowercase hexadecimal digits and ".png".
    static bool IsPictureName(const std::string& name);
    // `key` is 32 lowercase hexadecimal digits.
    std::string PathOf(const std::string& key) const { return folder_ + key + ".png"; }

    // The picture's path when it is there (its time renewed), else nullopt.
    std::optional<std::string> Find(const std::string& key);
    // Makes the folder when missing, for its user alone, and closes one that others may open.
    // Raises "cannot write FOLDER: REASON".
    void Prepare();
    // A picture just written at PathOf(key): counted, and older pictures removed while the folder
    // is over its limit.
    void Added(const std::string& key);

    uint64_t Bytes() const { return bytes_; }

private:
    void Count();
    void Trim();

    std::string folder_;
    uint64_t limit_;
    std::optional<uint64_t> counted_;
    uint64_t bytes_ = 0;
    bool prepared_ = false;
};

}  // namespace pellomir
