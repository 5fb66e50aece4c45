/*
 * Builds the user-facing failure messages by joining an action, a path and the system's text for
 * an error number. The read and write forms keep that number.
 */
#include "platform/FileError.h"

#include <string.h>

#include "platform/Format.h"

namespace pellomir {

std::string SystemReason(int error)
{
    // The untranslated description: thread-safe, unlike strerror, and the same under any locale.
    const char* text = ::strerrordesc_np(error);
    // An error number the C library does not describe, such as 9999, gives "error 9999".
    return text ? std::string(text) : Format("error %d", error);
}

FileError CannotRead(const std::string& path, int error)
{
    return FileError("cannot read " + path + ": " + SystemReason(error), error);
}

FileError CannotWrite(const std::string& path, int error)
{
    return FileError("cannot write " + path + ": " + SystemReason(error), error);
}

Error CannotCreateFolder(const std::string& path, int error)
{
    return Error("cannot create the folder " + path + ": " + SystemReason(error));
}

}  // namespace pellomir
