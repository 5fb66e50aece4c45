#include "platform/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace pellomir {

namespace {

// A file's own changes: its bytes, its metadata (a chmod, a new link), and its name going away (a
// rename over it ends the watch; the folder's watch then tells).
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A folder's entries: editors save by renaming a new file over the old one.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

}  // namespace

FileWatch::FileWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch()
{
    if (fd_ >= 0) ::close(fd_);
}

void FileWatch::Watch(const std::vector<std::string>& files, const std::vector<std::string>& folders)
{
    Clear();
    if (fd_ < 0) return;
    const auto add = [&](const std::string& path, uint32_t events) {
        const int watch = ::inotify_add_watch(fd_, path.c_str(), events);
        if (watch >= 0) watches_.push_back(watch);
    };
    for (const std::string& file : files) add(file, kFileEvents);
    for (const std::string& folder : folders) add(folder, kFolderEvents | IN_ONLYDIR);
}

void FileWatch::Clear()
{
    if (fd_ >= 0)
        for (const int watch : watches_) ::inotify_rm_watch(fd_, watch);
    watches_.clear();
}

bool FileWatch::TakeEvents()
{
    bool changed = false;
    if (fd_ < 0) return false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The end of a watch the kernel removed (its file gone) is no change by itself.
            if (!(event->mask & IN_IGNORED)) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

}  // namespace pellomir
