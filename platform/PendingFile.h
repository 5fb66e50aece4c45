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
    // Creates the empty temporary file ".NAME.PID-N.tmp" beside `path` (permissions as for any
    // new file); raises "cannot write PATH: REASON" with `path`.
    explicit PendingFile(std::string path);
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

// What a replaced file is: a program's output, written anew at will, or a person's document,
// which keeps the permissions it had and is on the disk before its name points at it, so that a
// crash leaves the old document or the new one, never an empty file.
enum class Replacing { Output, Document };

// Writes `bytes` to `path` through a PendingFile: the file appears complete or not at all. A
// FIFO or a character device of that name (/dev/stdout) is written into instead. Raises
// "cannot write PATH: REASON" (a missing folder, no permission, a full disk).
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         Replacing replacing = Replacing::Output);
inline void WriteFileAtomically(const std::string& path, std::string_view bytes, Replacing replacing = Replacing::Output)
{
    WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, replacing);
}

}  // namespace pellomir
