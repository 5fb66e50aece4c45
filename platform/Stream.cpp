#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/FileError.h"
#include "platform/Format.h"

namespace pellomir {

void Stream::ReadBuffer(void* buffer, size_t count)
{
    if (count != 0 && Read(buffer, count) != count) throw Error(messages::StreamRead);
}

size_t MemoryStream::Read(void* buffer, size_t count)
{
    if (count == 0 || position_ < 0 || static_cast<uint64_t>(position_) >= size_) return 0;
    const size_t n = std::min(count, size_ - static_cast<size_t>(position_));
    std::memcpy(buffer, data_.get() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void MemoryStream::SetPosition(int64_t position)
{
    position_ = position;
}

void MemoryStream::Reserve(size_t capacity)
{
    if (capacity <= capacity_) return;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) throw Error(messages::MemoryStreamGrow);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

void MemoryStream::SetSize(int64_t size)
{
    const size_t oldSize = size_;
    SetSizeForOverwrite(size);
    if (size_ > oldSize) std::memset(data_.get() + oldSize, 0, size_ - oldSize);
}

void MemoryStream::SetSizeForOverwrite(int64_t size)
{
    // A stream never exceeds what a signed 32-bit size field can ask for; larger requests
    // are refused like any other allocation that cannot be met.
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) throw Error(messages::MemoryStreamGrow);
    const auto newSize = static_cast<size_t>(size);
    Reserve(newSize);
    size_ = newSize;
}

void MemoryStream::Write(const void* buffer, size_t count)
{
    if (count == 0) return;
    if (position_ < 0) throw Error(messages::MemoryStreamGrow);
    const auto start = static_cast<uint64_t>(position_);
    const uint64_t end = start + count;
    if (end > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw Error(messages::MemoryStreamGrow);
    if (end > capacity_) Reserve(std::max<size_t>(end, capacity_ + capacity_ / 2));
    if (start > size_) std::memset(data_.get() + size_, 0, start - size_);
    std::memcpy(data_.get() + start, buffer, count);
    size_ = std::max<size_t>(size_, end);
    position_ = static_cast<int64_t>(end);
}

namespace {

// Takes the shared lock, waiting up to kShareWaitMilliseconds for a writer's exclusive lock to
// go: a writer replaces a file in moments, and a reader that came a moment too early should not
// fail for it.
bool LockShared(int fd)
{
    int waited = 0;
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= kShareWaitMilliseconds) return false;
        const int step = std::min(pause, kShareWaitMilliseconds - waited);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        waited += step;
    }
}

// What a descriptor gives until its end, for the streams that cannot be read twice.
std::unique_ptr<MemoryStream> ReadToEnd(int fd, const std::string& name)
{
    auto stream = std::make_unique<MemoryStream>();
    std::vector<uint8_t> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CannotRead(name, errno);
        }
        stream->Write(chunk.data(), static_cast<size_t>(n));
    }
    stream->SetPosition(0);
    return stream;
}

}  // namespace

FileStream::FileStream(const std::string& fileName, Share /*sharing*/)
{
    // O_NONBLOCK keeps a FIFO given as a file name from blocking the open; it has no effect on
    // the regular files that alone are accepted. Both sharing values take the same lock (see
    // Share).
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    const bool opened = fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && LockShared(fd_);
    if (!opened) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw Error(Format(messages::FileOpen, fileName.c_str()));
    }
    size_ = info.st_size;
}

FileStream::FileStream(int fd, int64_t size, std::string documentName)
    : fd_(fd), size_(size), documentName_(std::move(documentName))
{
}

FileStream::~FileStream()
{
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

size_t FileStream::Read(void* buffer, size_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !documentName_.empty()) throw CannotRead(documentName_, errno);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        position_ += n;
    }
    return done;
}

std::unique_ptr<Stream> OpenDocument(const std::string& path)
{
    if (path == "-") return ReadToEnd(STDIN_FILENO, "- (standard input)");
    // No O_NONBLOCK: a FIFO waits for its writer, as it does for any Unix program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CannotRead(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw CannotRead(path, error);
    }
    if (S_ISREG(info.st_mode)) return std::unique_ptr<Stream>(new FileStream(fd, info.st_size, path));
    try {
        std::unique_ptr<Stream> stream = ReadToEnd(fd, path);
        ::close(fd);
        return stream;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void FileStream::SetPosition(int64_t position)
{
    position_ = position;
}

void ReadWholeFile(const std::string& fileName, Share sharing, MemoryStream& target)
{
    FileStream file(fileName, sharing);
    target.SetSize(file.Size());
    target.SetPosition(0);
    file.ReadBuffer(target.Data(), static_cast<size_t>(file.Size()));
}

}  // namespace pellomir
