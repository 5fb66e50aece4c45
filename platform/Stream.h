// Byte streams: a readable, seekable source of bytes over memory or over a file.
// MemoryStream owns its bytes; FileStream owns an open read-only file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pellomir {

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to `count` bytes at the position and returns how many were read.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;

    // Reads exactly `count` bytes or fails with "ストリームからの読み込みエラー".
    void ReadBuffer(void* buffer, size_t count);
};

// A stream over a growable buffer. SetSize allocates ahead without moving the position;
// writing past the end grows the stream. Bytes that were allocated but never written are zero.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;

    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override { return static_cast<int64_t>(size_); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override;

    // Fails with "メモリストリームの拡大中にメモリが足りなくなりました" for a negative size or
    // one that cannot be allocated.
    void SetSize(int64_t size);
    // SetSize for a caller that overwrites every new byte at once (a one-shot inflate): the new
    // bytes hold whatever the allocator left until then, saving a pass that zeroes megabytes
    // only to have them overwritten. A caller that cannot fill them zeroes them itself.
    void SetSizeForOverwrite(int64_t size);
    void Write(const void* buffer, size_t count);

    std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }
    uint8_t* Data() { return data_.get(); }

private:
    void Reserve(size_t capacity);

    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    int64_t position_ = 0;
};

// How a file is shared with other processes while it is open for reading: the two values the game
// data loaders name (archives ShareExclusive, maps ShareRead).
// Linux has no mandatory share modes, so both map onto advisory flock() locks that cooperating
// processes honour, chosen so that readers of this program never fail because another reader has
// the file: a window, a storyboard and a check run side by side on one game. Both values take a
// shared lock, which any number of readers hold at once; only a writer holding the exclusive
// lock keeps a reader out, and the reader waits a moment for it before it gives up. The file
// itself is always opened read-only. Wine takes no such locks, so a running game never blocks.
enum class Share { ShareExclusive, ShareRead };
using enum Share;

// How long an open waits for a writer's exclusive lock to go before it fails.
inline constexpr int kShareWaitMilliseconds = 500;

class FileStream final : public Stream {
public:
    // Fails with "ファイル %s は開けません" (the name as passed) when the file is missing, is not
    // a regular file (a directory, a FIFO, a device), cannot be opened or stays locked by a writer.
    FileStream(const std::string& fileName, Share sharing);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    int64_t Size() const override { return size_; }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override;

private:
    friend std::unique_ptr<Stream> OpenDocument(const std::string& path);
    FileStream(int fd, int64_t size, std::string documentName);

    int fd_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
    // For a document (OpenDocument): a failed read raises "cannot read NAME: REASON" instead of
    // reading short.
    std::string documentName_;
};

// A file the user names to be read as a whole (a script), rather than a file of the game: "-" is
// standard input. A regular file is read in place; anything else (standard input, a pipe, a
// FIFO) is read to its end at once into memory, so the caller may read the stream more than once.
// Every failure names the system's reason: "cannot read x.txt: Is a directory" ("standard input"
// stands for "-").
std::unique_ptr<Stream> OpenDocument(const std::string& path);

// Reads a whole file into a memory stream positioned at 0 (the plain ".d2m" and ".dtx" loads).
void ReadWholeFile(const std::string& fileName, Share sharing, MemoryStream& target);

}  // namespace pellomir
