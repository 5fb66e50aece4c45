#include "platform/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/FileError.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace pellomir {

namespace messages {
inline constexpr const char* TemporaryTaken =
    "cannot write %s: its temporary file %s was replaced by another file before it took the name";
}  // namespace messages

namespace {

// Writes all of `bytes` to `fd`; the first failure's error number, 0 when all went.
int WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::string CutName(const std::string& name, size_t limit)
{
    if (name.size() <= limit) return name;
    size_t end = limit;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

PendingFile::PendingFile(std::string path, unsigned mode, std::string shownPath)
    : path_(std::move(path)), shownPath_(shownPath.empty() ? path_ : std::move(shownPath))
{
    // The process id and a counter make the name unique among writers of the same folder;
    // O_EXCL makes sure of it (and, with O_NOFOLLOW, that no link planted under the name is
    // followed), and a name taken by a leftover of an earlier run is skipped.
    static std::atomic<unsigned> serial{0};
    const std::string folder = ExtractFilePath(path_);
    const std::string name = CutName(path_.substr(folder.size()), kNameInTemporaryName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder + "." + name + Format(".%d-%u.tmp", static_cast<int>(::getpid()), serial++);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd_ >= 0) {
            struct stat made {};
            if (::fstat(fd_, &made) != 0) {
                const int error = errno;
                ::close(fd_);
                fd_ = -1;
                ::unlink(tempPath_.c_str());
                throw CannotWrite(shownPath_, error);
            }
            device_ = made.st_dev;
            inode_ = made.st_ino;
            return;
        }
        if (errno != EEXIST) break;
    }
    throw CannotWrite(shownPath_, errno);
}

PendingFile::~PendingFile()
{
    // Only the file this object made: another one put under its name is not ours to remove.
    struct stat now {};
    if (!committed_ && ::lstat(tempPath_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
        ::unlink(tempPath_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void PendingFile::Write(std::span<const uint8_t> bytes)
{
    if (const int error = WriteAll(fd_, bytes)) throw CannotWrite(shownPath_, error);
}

void PendingFile::Commit(bool flush)
{
    if (flush && ::fsync(fd_) != 0 && errno != EINVAL) throw CannotWrite(shownPath_, errno);
    // A file system that delays its write errors (NFS, a full disk with delayed allocation) reports
    // them at the latest on close, which must come before the file takes the name. A second
    // descriptor keeps the file alive until the check below, so that its inode number cannot
    // pass to a file made meanwhile.
    const int fd = fd_;
    fd_ = ::dup(fd);
    if (fd_ < 0) {
        fd_ = fd;
        throw CannotWrite(shownPath_, errno);
    }
    if (::close(fd) != 0 && errno != EINTR) throw CannotWrite(shownPath_, errno);
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) throw CannotWrite(shownPath_, errno);
    committed_ = true;
    // Somebody who may change the folder could have swapped the temporary name for a file of
    // their own (a link, say) before the rename: that is not a save, and the caller must hear it.
    struct stat now {};
    const bool ours = ::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_;
    ::close(fd_);
    fd_ = -1;
    if (!ours) throw FileError(Format(messages::TemporaryTaken, shownPath_.c_str(), tempPath_.c_str()), EEXIST);
}

void WriteAllAndClose(int fd, std::span<const uint8_t> bytes, const std::string& path, bool flush)
{
    const auto fail = [&](int error) {
        ::close(fd);
        throw CannotWrite(path, error);
    };
    if (const int error = WriteAll(fd, bytes)) fail(error);
    if (flush && ::fsync(fd) != 0 && errno != EINVAL) fail(errno);
    // A file system that delays its write errors (NFS, a full disk with delayed allocation) reports
    // them at the latest here.
    if (::close(fd) != 0 && errno != EINTR) throw CannotWrite(path, errno);
}

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    // A pipe or a device named as the file (/dev/stdout) is written into: renaming a file over
    // it would replace the device node itself wherever the folder is writable.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw CannotWrite(path, errno);
        return WriteAllAndClose(fd, bytes, path, false);
    }
    PendingFile file(path);
    file.Write(bytes);
    file.Commit(false);
}

}  // namespace pellomir
