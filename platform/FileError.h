// A failed file operation as the user reads it: what the program tried, the file, and the
// system's reason, "cannot write out/L00012.png: Permission denied". The reason is the C
// library's English text for the error number, as the program's other messages are English.
#pragma once

#include <string>

#include "platform/Error.h"

namespace pellomir {

// The system's text for an error number ("No such file or directory").
std::string SystemReason(int error);

// A failed file operation that keeps the system's error number, for a caller that decides by it
// (a save that offers another name where the folder refuses new files).
class FileError : public Error {
public:
    FileError(const std::string& message, int error) : Error(message), error_(error) {}
    int SystemError() const { return error_; }

private:
    int error_;
};

// "cannot read PATH: REASON" and "cannot write PATH: REASON".
FileError CannotRead(const std::string& path, int error);
FileError CannotWrite(const std::string& path, int error);
// "cannot create the folder PATH: REASON".
Error CannotCreateFolder(const std::string& path, int error);

}  // namespace pellomir
