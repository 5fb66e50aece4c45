#include "platform/DocumentFile.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "platform/Format.h"
#include "platform/PendingFile.h"

namespace pellomir {

namespace messages {
inline constexpr const char* FolderRefuses = "cannot write %s: its folder %s does not allow new files (%s)";
inline constexpr const char* BackupKept = "%s; the file as it was is kept in %s";
inline constexpr const char* NotRegular = "%s is not a regular file";
inline constexpr const char* TooLarge = "%s is too large for a script (%s; at most 256 MiB)";
inline constexpr const char* Immutable = "cannot write %s: the file is marked immutable (%s)";
inline constexpr const char* AppendOnly = "cannot write %s: the file is marked append-only (%s)";
inline constexpr const char* ChangedWhileSaving = "cannot write %s: it was replaced by another file while it was saved";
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

// The folder's entries on the disk (a rename, a new name), so a crash soon after leaves them as
// they are now.
void FlushFolder(const std::string& folder, const SaveCalls& calls)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    calls.fsync(fd);
    ::close(fd);
}

// What the file's own flags forbid (chattr +i, +a): such a file can be neither replaced nor
// written over, whatever its folder allows. Empty when nothing, or when the file system has no
// such flags.
std::string FlagsRefusal(const std::string& target, const std::string& path)
{
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!known) return {};
    if (flags & FS_IMMUTABLE_FL) return Format(messages::Immutable, path.c_str(), SystemReason(EPERM).c_str());
    if (flags & FS_APPEND_FL) return Format(messages::AppendOnly, path.c_str(), SystemReason(EPERM).c_str());
    return {};
}

// The names of the extended attributes of a descriptor, or of a path without following a link.
std::optional<std::set<std::string>> AttributeNames(int fd, const std::string& path)
{
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::set<std::string>{};
            return std::nullopt;
        }
        std::vector<char> list(static_cast<size_t>(size) + 1);
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), static_cast<size_t>(size))
                                    : ::llistxattr(path.c_str(), list.data(), static_cast<size_t>(size));
        if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
        if (got < 0) return std::nullopt;
        std::set<std::string> names;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const std::string name(list.data() + at);
            at += name.size() + 1;
            if (!name.empty()) names.insert(name);
        }
        return names;
    }
}

// The attributes a copy carries: all but those the system's list (/etc/xattr.conf) says no copy
// may take (file-system bookkeeping, the kernel's own). ACLs are carried as the attributes they
// are stored in.
int CarriedAttribute(const char* name, struct error_context* context)
{
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

// Gives the new file at `fd` the extended attributes of the file at `target`, its access ACL and
// security label among them, and takes from it any the old file lacks (such as an ACL inherited
// from the folder's default). False when any cannot be carried: the new file would then not be
// what the old one was.
bool CarryAttributes(const std::string& target, int fd, const std::string& tempPath)
{
    Descriptor source(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<std::set<std::string>> had = AttributeNames(source.get(), target);
    if (!had) return false;
    if (!had->empty()) {
        if (source.get() < 0) return false;  // unreadable: its attributes cannot be read either
        if (::attr_copy_fd(target.c_str(), source.get(), tempPath.c_str(), fd, CarriedAttribute, nullptr) != 0)
            return false;
    }
    const std::optional<std::set<std::string>> has = AttributeNames(fd, tempPath);
    if (!has) return false;
    for (const std::string& name : *has)
        if (!had->contains(name) && CarriedAttribute(name.c_str(), nullptr) && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    return true;
}

// "NAME~", or "NAME.~N~" when that name is taken: a name people know as a backup, never one that
// already holds a file. NAME is cut short where the whole would pass the file system's limit.
// Created empty with only its owner's access.
std::string CreateBackup(const std::string& target, const std::string& path, int& fd)
{
    const std::string folder = FolderOf(target);
    const std::string stem = folder + CutName(target.substr(folder.size()), kNameInTemporaryName);
    std::string name = stem + "~";
    for (int n = 1; n < 100; ++n) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return name;
        if (errno != EEXIST) ThrowWriteFailure(path, folder, errno);
        name = stem + Format(".~%d~", n);
    }
    throw CannotWrite(path, EEXIST);
}

// Writes `bytes` over the file's own bytes from the start and cuts it to their length. The file
// must still be the one the save looked at (`existing`), not a link put in its place since.
void OverwriteInPlace(const std::string& target, const struct stat& existing, std::span<const uint8_t> bytes,
                      const std::string& path, const SaveCalls& calls)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw CannotWrite(path, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != existing.st_dev || opened.st_ino != existing.st_ino) {
        ::close(fd);
        throw Error(Format(messages::ChangedWhileSaving, path.c_str()));
    }
    if (calls.ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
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
                  std::span<const uint8_t> bytes, const SaveCalls& calls)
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
    // The backup's name on the disk before the file is cut: a power loss in between leaves the old
    // text under one name or the other.
    FlushFolder(FolderOf(target), calls);
    try {
        OverwriteInPlace(target, existing, bytes, path, calls);
    } catch (const Error& error) {
        try {
            OverwriteInPlace(target, existing, oldBytes, path, calls);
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
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It changes nothing for the
    // regular files that alone are read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw CannotRead(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw CannotRead(path, errno);
    if (S_ISDIR(info.st_mode)) throw CannotRead(path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw FileError(Format(messages::NotRegular, path.c_str()), EINVAL);
    const auto tooLarge = [&](const std::string& size) {
        return FileError(Format(messages::TooLarge, path.c_str(), size.c_str()), EFBIG);
    };
    if (static_cast<uint64_t>(info.st_size) > kDocumentSizeLimit)
        throw tooLarge(Format("%lld bytes", static_cast<long long>(info.st_size)));
    // To the end, whatever the size said: a file may grow while it is read, and files of the
    // kernel's own folders tell a size of 0. Never past the limit, though.
    std::string bytes;
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd.get(), chunk.data(), chunk.size());
        if (n == 0) break;
        if (n > 0 && bytes.size() + static_cast<size_t>(n) > kDocumentSizeLimit) throw tooLarge("more than that");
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
                       const ReplaceReadOnlyQuestion& replaceReadOnly, const SaveCalls& calls)
{
    // A pipe or a device is written into. Asked of the path itself, which the kernel follows
    // through every link: a link under /proc/self/fd (/dev/stdout) names a pipe by a text
    // ("pipe:[N]") that is no path.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0) {
        if (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode)) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) throw CannotWrite(path, errno);
            WriteAllAndClose(fd, bytes, path, false);
            return true;
        }
        if (!S_ISREG(named.st_mode)) throw CannotWrite(path, S_ISDIR(named.st_mode) ? EISDIR : EINVAL);
    }
    const std::string target = DocumentFileTarget(path);
    const std::string folder = FolderOf(target);
    // The temporary file, made only through the descriptor its creation returned; a folder that
    // refuses it is said as such.
    std::optional<PendingFile> file;
    const auto makeFile = [&](unsigned mode) {
        try {
            file.emplace(target, mode, path);
        } catch (const FileError& error) {
            ThrowWriteFailure(path, folder, error.SystemError());
        }
    };
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) throw CannotWrite(path, errno);
        // Gone since it was read: written anew, as any new file.
        makeFile(0666);
        file->Write(bytes);
        file->Commit(true);
        FlushFolder(folder, calls);
        return true;
    }
    if (!S_ISREG(existing.st_mode)) throw CannotWrite(path, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);

    // A file that may not change at all is said as such: neither a new file nor another name
    // would take its place.
    if (const std::string refusal = FlagsRefusal(target, path); !refusal.empty()) throw FileError(refusal, EPERM);
    // A folder that takes no new file is said before any question: no answer would help.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) ThrowWriteFailure(path, folder, errno);
    bool readOnly = false;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        // EPERM is the file's own (flags the check above could not read); EROFS the file system's.
        if (errno == EPERM) throw CannotWrite(path, errno);
        if (errno != EACCES) ThrowWriteFailure(path, folder, errno);
        readOnly = true;
        if (!replaceReadOnly || !replaceReadOnly(path)) return false;
    }

    // A file with other names keeps them only when written in place (a read-only one cannot be,
    // and is replaced as the person agreed).
    bool inPlace = !readOnly && existing.st_nlink > 1;
    if (!inPlace) {
        makeFile(0600);
        const int fd = file->Descriptor();
        // The owner and group go first (a change of owner clears the set-id bits), then the
        // permissions, then the extended attributes (an ACL's mask is the mode's group part).
        // What the new file could not take tells whether it may stand in for the old.
        struct stat made {};
        if (::fstat(fd, &made) != 0) throw CannotWrite(path, errno);
        if (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) {
            if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
                ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);  // the group alone, where the saver is in it
            if (::fstat(fd, &made) != 0) throw CannotWrite(path, errno);
        }
        const bool owned = made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
        if (owned || readOnly) {
            if (::fchmod(fd, existing.st_mode & 07777) != 0) throw CannotWrite(path, errno);
            const bool attributes = CarryAttributes(target, fd, file->TempPath());
            if (attributes || readOnly) {
                // Again: removing an ACL the folder gave the new file leaves its mask as the mode.
                if (::fchmod(fd, existing.st_mode & 07777) != 0) throw CannotWrite(path, errno);
                file->Write(bytes);
                file->Commit(true);
                FlushFolder(folder, calls);
                return true;
            }
        }
        file.reset();  // the temporary file goes
    }
    WriteInPlace(path, target, existing, bytes, calls);
    return true;
}

}  // namespace pellomir
