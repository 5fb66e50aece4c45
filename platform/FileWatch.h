// Notice of changes to files and folders on disk (Linux inotify), by their paths as bytes: a name
// that is not valid UTF-8 is watched as the file system holds it, where a conversion to text for
// a UI library's watcher would lose it. The owner listens on Descriptor() (a Qt socket notifier,
// a poll) and calls TakeEvents when it is readable.
#pragma once

#include <string>
#include <vector>

namespace pellomir {

class FileWatch {
public:
    // Without a watch to give (the user's inotify instances used up), Descriptor() is -1 and
    // nothing is watched: the owner then only sees what it reads itself.
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Readable while events wait; never blocks a read. -1 when the system gave no watch.
    int Descriptor() const { return fd_; }

    // Watches the file's bytes and name (written, replaced, moved, removed) at each of `files` and
    // the entries of each of `folders` (a file made, removed or renamed in them), in place of
    // what was watched before. A path that cannot be watched (gone, no permission) is left out.
    void Watch(const std::vector<std::string>& files, const std::vector<std::string>& folders);
    // Watches nothing.
    void Clear();
    // Reads every waiting event; true when any came from a watch (a file or folder changed).
    bool TakeEvents();

private:
    int fd_ = -1;
    std::vector<int> watches_;
};

}  // namespace pellomir
