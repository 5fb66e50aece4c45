// Text to 32-bit integer as script commands and the NPC table write numbers: leading spaces, a
// sign, then decimal digits or hex digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellomir {

// False, leaving `value` unchanged, unless the whole text is a number that fits int32_t.
bool TryStrToInt(std::string_view text, int32_t& value);

// Fails with "'%s' is not a valid integer value", the text as given in place of %s.
int32_t StrToInt(const std::string& text);

int32_t StrToIntDef(const std::string& text, int32_t defaultValue);

}  // namespace pellomir
