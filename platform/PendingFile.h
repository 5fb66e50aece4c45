// A file written under a temporary name in its own folder and renamed over its final name only
// when complete, so that no reader ever finds it half-written under the final name. An error or a
// crash leaves at most the hidden temporary file, which the object removes when it can.
//
// The temporary file is written only through the descriptor its creation returned, never opened
// again by name: in a folder shared with other users, one of them could otherwise put a symbolic
// link under the temporary name between the creation and the open, and the bytes (and the
// owner and mode the caller gives the file) would go to the file the link points at.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellomir {

class PendingFile {
public:
    // Creates the empty temporary file beside `path` with `mode` (less the umask; by default the
    // permissions of any new file), open for writing. Its name is ".NAME.PID-N.tmp" with NAME cut
    // short where needed, so that a final name at the file system's limit still gets one. Raises
    // "cannot write PATH: REASON" with `shownPath` when given (the name the person chose, such as
    // a link to `path`), else with `path`; every later message names the same.
    explicit PendingFile(std::string path, unsigned mode = 0666, std::string shownPath = {});
    ~PendingFile();  // closes and removes the temporary file unless it was committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return tempPath_; }
    // The temporary file's descriptor, for its owner, mode and attributes; -1 once committed.
    int Descriptor() const { return fd_; }

    // Writes every byte at the temporary file's position; raises "cannot write PATH: REASON".
    void Write(std::span<const uint8_t> bytes);

    // Flushes the file to the disk when `flush`, closes it and renames it over `path`, replacing
    // a file of that name. Raises "cannot write PATH: REASON" with `path`, also when somebody
    // sharing the folder put another file under the temporary name before the rename.
    void Commit(bool flush);

private:
    std::string path_;
    std::string shownPath_;
    std::string tempPath_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool committed_ = false;
};

// The longest part of a file's own name that goes into a temporary or backup name made from it:
// with the marks around it, such a name stays well inside the 255 bytes file systems allow.
inline constexpr size_t kNameInTemporaryName = 200;

// `name` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutName(const std::string& name, size_t limit);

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
