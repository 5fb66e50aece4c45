#include "platform/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/Format.h"
#include "platform/PendingFile.h"

namespace pellomir {

namespace messages {
inline constexpr const char* FolderRefuses = "cannot write %s: its folder %s does not allow new files (%s)";
inline constexpr const char* BackupKept = "%s; the file as it was is kept in %s";
}  // namespace messages

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Reasons that lie with the folder's permissions or its file system, not with the disk's room.
bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

[[noreturn]] void ThrowWriteFailure(const std::string& path, const std::string& folder, int error)
{
    if (IsRefusal(error))
        throw FolderRefusesNewFile(Format(messages::FolderRefuses, path.c_str(), folder.c_str(), SystemReason(error).c_str()),
                                   error);
    throw CannotWrite(path, error);
}

void FlushFolder(const std::string& folder)
{
    // The rename itself on the disk, so a crash soon after leaves the new name, not the old one.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "NAME~", or "NAME.~N~" when that name is taken: a name people know as a backup, never one that
// already holds a file. Created empty with only its owner's access.
std::string CreateBackup(const std::string& target, const std::string& path, int& fd)
{
    std::string name = target + "~";
    for (int n = 1; n < 100; ++n) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return name;
        if (errno != EEXIST) ThrowWriteFailure(path, FolderOf(target), errno);
        name = target + Format(".~%d~", n);
    }
    throw CannotWrite(path, EEXIST);
}

// Writes `bytes` over the file's own bytes from the start and cuts it to their length.
void OverwriteInPlace(const std::string& target, std::span<const uint8_t> bytes, const std::string& path)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw CannotWrite(path, errno);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        const int error = errno;
        ::close(fd);
        throw CannotWrite(path, error);
    }
    WriteAllAndClose(fd, bytes, path, true);
}

// For a file a new one cannot stand in for: the old bytes go to a backup beside it first, the file
// is written in place, and the backup goes once the write is complete. A write that fails puts
// the old bytes back.
void WriteInPlace(const std::string& path, const std::string& target, const struct stat& existing,
                  std::span<const uint8_t> bytes)
{
    std::string old;
    try {
        old = ReadDocumentFile(target);
    } catch (const FileError& error) {
        throw CannotWrite(path, error.SystemError());
    }
    const std::span<const uint8_t> oldBytes(reinterpret_cast<const uint8_t*>(old.data()), old.size());
    int backupFd = -1;
    const std::string backup = CreateBackup(target, path, backupFd);
    try {
        // Readable by no more people than the file itself.
        ::fchmod(backupFd, existing.st_mode & 0777 & ~static_cast<mode_t>(S_IXUSR | S_IXGRP | S_IXOTH));
        WriteAllAndClose(backupFd, oldBytes, path, true);
    } catch (...) {
        std::remove(backup.c_str());
        throw;
    }
    try {
        OverwriteInPlace(target, bytes, path);
    } catch (const Error& error) {
        try {
            OverwriteInPlace(target, oldBytes, path);
        } catch (const Error&) {
            throw Error(Format(messages::BackupKept, error.what(), backup.c_str()));
        }
        std::remove(backup.c_str());
        throw;
    }
    std::remove(backup.c_str());
}

}  // namespace

std::string ReadDocumentFile(const std::string& path, ReadCall read)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw CannotRead(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw CannotRead(path, errno);
    if (S_ISDIR(info.st_mode)) throw CannotRead(path, EISDIR);
    // To the end, whatever the size said: a file may grow while it is read, and files of the
    // kernel's own folders tell a size of 0.
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd.get(), chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CannotRead(path, errno);
        }
        bytes.append(chunk.data(), static_cast<size_t>(n));
    }
    return bytes;
}

std::string DocumentFileTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0) throw CannotWrite(path, errno);
        if (static_cast<size_t>(n) >= buffer.size()) throw CannotWrite(path, ENAMETOOLONG);
        std::string target(buffer.data(), static_cast<size_t>(n));
        current = !target.empty() && target.front() == '/' ? target : FolderOf(current) + target;
    }
    throw CannotWrite(path, ELOOP);
}

bool WriteDocumentFile(const std::string& path, std::span<const uint8_t> bytes,
                       const ReplaceReadOnlyQuestion& replaceReadOnly)
{
    const std::string target = DocumentFileTarget(path);
    const std::string folder = FolderOf(target);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) throw CannotWrite(path, errno);
        // Gone since it was read: written anew, as any new file.
        try {
            PendingFile file(target);
            const int fd = ::open(file.TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) throw CannotWrite(path, errno);
            WriteAllAndClose(fd, bytes, path, true);
            file.Commit();
        } catch (const FileError& error) {
            ThrowWriteFailure(path, folder, error.SystemError());
        }
        FlushFolder(folder);
        return true;
    }
    if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode)) {
        WriteFileAtomically(target, bytes);
        return true;
    }
    if (!S_ISREG(existing.st_mode)) throw CannotWrite(path, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);

    // A folder that takes no new file is said before any question: no answer would help.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) ThrowWriteFailure(path, folder, errno);
    bool readOnly = false;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno != EACCES) ThrowWriteFailure(path, folder, errno);
        readOnly = true;
        if (!replaceReadOnly || !replaceReadOnly(path)) return false;
    }

    // A file with other names keeps them only when written in place (a read-only one cannot be,
    // and is replaced as the person agreed).
    bool inPlace = !readOnly && existing.st_nlink > 1;
    if (!inPlace) {
        std::optional<PendingFile> file;
        try {
            file.emplace(target, 0600);
        } catch (const FileError& error) {
            ThrowWriteFailure(path, folder, error.SystemError());
        }
        Descriptor fd(::open(file->TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (fd.get() < 0) throw CannotWrite(path, errno);
        // The owner and group go first (a change of owner clears the set-id bits), then the
        // permissions. What the new file could not take tells whether it may stand in for the old.
        struct stat made {};
        if (::fstat(fd.get(), &made) != 0) throw CannotWrite(path, errno);
        if (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) {
            if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0)
                ::fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid);  // the group alone, where the saver is in it
            if (::fstat(fd.get(), &made) != 0) throw CannotWrite(path, errno);
        }
        const bool carried = made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
        if (carried || readOnly) {
            if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) throw CannotWrite(path, errno);
            WriteAllAndClose(fd.release(), bytes, path, true);
            file->Commit();
            FlushFolder(folder);
            return true;
        }
        inPlace = true;  // the temporary file goes with `file`
    }
    WriteInPlace(path, target, existing, bytes);
    return true;
}

}  // namespace pellomir
