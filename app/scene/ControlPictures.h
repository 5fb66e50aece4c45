// Text from a script made safe to show: on a terminal, where an escape sequence in a script line
// would clear the screen or retitle the window and a lone CR would overwrite the line's start, and
// in the contact sheet, where a NUL or an escape byte should stay visible. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// `utf8` with every control character replaced by something visible:
//   C0 controls but tab    -> their control pictures U+2400 + byte ("\x1B" -> "␛", "\r" -> "␍")
//   DEL                    -> U+2421 "␡"
//   C1 controls U+0080..9F -> "<U+009B>" (no pictures exist for them, and terminals take some,
//                             CSI U+009B among them, as the start of a sequence)
//   bytes that are not UTF-8 -> U+FFFD, since a lone 0x9B is CSI to an 8-bit terminal
// Everything else, tab included, stays as it is.
std::string ShowControlCharacters(std::string_view utf8);

}  // namespace pellomir
