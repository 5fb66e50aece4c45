// Script text on its way to a terminal: control characters become their control pictures
// (U+2400 + byte for the C0 controls but tab, U+2421 for DEL), so an escape sequence or a lone CR
// in a writer's line shows as what it is instead of acting on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// `utf8` with every C0 control but tab, and DEL, replaced by its control picture; all other bytes
// are kept as they are.
std::string ShowControlCharacters(std::string_view utf8);

}  // namespace pellomir
