// A failure as both front ends word it: the command line prints it, the window shows it in its
// message box.
#pragma once

#include <exception>
#include <string>

namespace pellomir {

// The message as the box shows it: a full stop is appended when the last byte sorts after "."
// (so after a letter, a digit or a Japanese character, but not after ")" or "."). In UTF-8 a
// non-ASCII character ends in a byte above 0x7F, so the rule reads the same as in Shift-JIS.
std::string WithFullStop(const std::string& message);

// The text of a caught exception: its message, "Out of memory" for an allocation failure.
std::string MessageOf(const std::exception& error);

}  // namespace pellomir
