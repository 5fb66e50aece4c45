// A file written under a temporary name in its own folder and renamed over its final name only
// when complete, so that no reader ever finds it half-written under the final name. An error or a
// crash leaves at most the hidden temporary file, which the object removes when it can.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellomir {

class PendingFile {
public:
    // Creates the empty temporary file ".NAME.PID-N.tmp" beside `path` with `mode` (less the
    // umask; by default the permissions of any new file); raises "cannot write PATH: REASON" with
    // `path`.
    explicit PendingFile(std::string path, unsigned mode = 0666);
    ~PendingFile();  // removes the temporary file unless it was committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return tempPath_; }

    // Renames the temporary file over `path`, replacing a file of that name; raises
    // "cannot write PATH: REASON" with `path`.
    void Commit();

private:
    std::string path_;
    std::string tempPath_;
    bool committed_ = false;
};

// Writes every byte to the open descriptor `fd`, flushes it to the disk first when `flush`, and
// closes it; raises "cannot write PATH: REASON" with the first failure's reason (the descriptor is
// closed either way).
void WriteAllAndClose(int fd, std::span<const uint8_t> bytes, const std::string& path, bool flush);

// Writes a program's output `bytes` to `path` through a PendingFile: the file appears complete or
// not at all. A FIFO or a character device of that name (/dev/stdout) is written into instead.
// Raises "cannot write PATH: REASON" (a missing folder, no permission, a full disk). A person's
// document is saved with WriteDocumentFile (DocumentFile.h), which keeps what the file is.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
inline void WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace pellomir
