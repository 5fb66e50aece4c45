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

PendingFile::PendingFile(std::string path, unsigned mode) : path_(std::move(path))
{
    // The process id and a counter make the name unique among writers of the same folder;
    // O_EXCL makes sure of it, and a name taken by a leftover of an earlier run is skipped.
    static std::atomic<unsigned> serial{0};
    const std::string folder = ExtractFilePath(path_);
    const std::string name = path_.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder + "." + name + Format(".%d-%u.tmp", static_cast<int>(::getpid()), serial++);
        const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != EEXIST) break;
    }
    throw CannotWrite(path_, errno);
}

PendingFile::~PendingFile()
{
    if (!committed_) std::remove(tempPath_.c_str());
}

void PendingFile::Commit()
{
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) throw CannotWrite(path_, errno);
    committed_ = true;
}

void WriteAllAndClose(int fd, std::span<const uint8_t> bytes, const std::string& path, bool flush)
{
    const auto fail = [&](int error) {
        ::close(fd);
        throw CannotWrite(path, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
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
    const int fd = ::open(file.TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw CannotWrite(path, errno);
    WriteAllAndClose(fd, bytes, path, false);
    file.Commit();
}

}  // namespace pellomir
