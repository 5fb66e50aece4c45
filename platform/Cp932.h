// Shift-JIS (code page 932) <-> UTF-8, on glibc iconv. The NPC table and other game text stay
// Shift-JIS bytes; they become UTF-8 only where a person reads them.
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// Never fails: a byte that decodes to nothing, or a double-byte character cut off at the end,
// becomes U+FFFD and the conversion goes on with what follows.
std::string Cp932ToUtf8(std::string_view bytes);

// Never fails: a character code page 932 cannot hold, or a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp932(std::string_view text);

// The first character of a UTF-8 text that code page 932 cannot hold (its UTF-8 bytes), or empty
// when the game's text encoding holds all of it.
std::string FirstCharacterOutsideCp932(std::string_view text);

}  // namespace pellomir
