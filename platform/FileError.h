// A failed file operation as the user reads it: what the program tried, the file, and the
// system's reason, "cannot write out/L00012.png: Permission denied". The reason is the C
// library's English text for the error number, as the program's other messages are English.
#pragma once

#include <string>

#include "platform/Error.h"

namespace pellomir {

// The system's text for an error number ("No such file or directory").
std::string SystemReason(int error);

// "cannot read PATH: REASON" and "cannot write PATH: REASON".
Error CannotRead(const std::string& path, int error);
Error CannotWrite(const std::string& path, int error);
// "cannot create the folder PATH: REASON".
Error CannotCreateFolder(const std::string& path, int error);

}  // namespace pellomir
