// A person's document on disk (a script): read whole or not at all, and saved so that the file
// stays what it is. The save writes a new file beside the document and renames it over it only
// when complete; where a new file would change what the document is, it writes in place instead:
//
//   symbolic link                      -> the file it points at is saved (the link stays a link)
//   other hard links, or an owner or   -> a backup copy beside it, the file written in place, the
//   group a new file cannot carry         backup removed once the write is complete
//   extended attributes (ACLs, the     -> carried to the new file; where one cannot be, written in
//   security label)                       place after a backup copy
//   a file its user may not write      -> replaced only when the caller's question says so
//   an immutable or append-only file   -> an error naming that, nothing written
//   a folder that refuses new files    -> FolderRefusesNewFile, nothing written
//   a FIFO or a character device       -> written into (/dev/stdout, also through a pipe)
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileError.h"

namespace pellomir {

// How a document is read: ::read, or a stand-in that fails on cue.
using ReadCall = ssize_t (*)(int fd, void* buffer, size_t count);

// The most a document may hold: more is no script a person writes, and reading it would only
// stall the program and fill its memory.
inline constexpr uint64_t kDocumentSizeLimit = 256ull << 20;

// The whole file at `path`, read to its end. Raises "cannot read PATH: REASON" when it cannot be
// opened, is a folder, or a read fails part-way: a caller never holds part of a file as if it
// were all of it. Only a regular file is read, and only up to kDocumentSizeLimit, so the read
// ends soon whatever the path names: anything else raises "PATH is not a regular file" without
// waiting (a FIFO, /dev/zero), a larger file "PATH is too large for a script (SIZE; at most
// 256 MiB)".
std::string ReadDocumentFile(const std::string& path, ReadCall read = ::read);

// The folder a document is saved in does not let a new file be made (no permission, a read-only
// file system): "cannot write PATH: its folder FOLDER does not allow new files (REASON)". The
// document is as it was; another name may still work.
class FolderRefusesNewFile : public FileError {
public:
    using FileError::FileError;
};

// Asked, with the document's path, before a file its user may not write is replaced: true
// replaces it all the same (it keeps its permissions, read-only included).
using ReplaceReadOnlyQuestion = std::function<bool(const std::string& path)>;

// Saves `bytes` as the document at `path` (see above). False when the question declined and
// nothing was written. Raises "cannot write PATH: REASON" (FolderRefusesNewFile where the folder
// is the reason); a write in place that fails puts the old bytes back, and says where the backup
// copy is when even that fails.
//
// A save flushes what it wrote before the step that depends on it: the new file before its
// rename, the backup copy and its name in the folder before the file is cut and written in place.
// `calls` are the system's flush and cut, or stand-ins that watch their order.
struct SaveCalls {
    int (*fsync)(int fd) = ::fsync;
    int (*ftruncate)(int fd, off_t length) = ::ftruncate;
};
bool WriteDocumentFile(const std::string& path, std::span<const uint8_t> bytes,
                       const ReplaceReadOnlyQuestion& replaceReadOnly, const SaveCalls& calls = {});
inline bool WriteDocumentFile(const std::string& path, std::string_view bytes,
                              const ReplaceReadOnlyQuestion& replaceReadOnly, const SaveCalls& calls = {})
{
    return WriteDocumentFile(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, replaceReadOnly,
                             calls);
}

// The file a save of `path` replaces: `path`, or for a symbolic link the file at the end of its
// chain of links (which may not exist yet). Raises "cannot write PATH: REASON" for a loop.
std::string DocumentFileTarget(const std::string& path);

}  // namespace pellomir
