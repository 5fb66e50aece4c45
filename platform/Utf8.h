// Strict UTF-8 as the program's text is held: well-formed sequences only (no overlong forms, no
// encoded surrogates, nothing past U+10FFFF). Script lines and registry names are checked by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellomir {

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD

// The well-formed sequence at text[at]: its length, or 0 when it is ill-formed, with `matched` the
// bytes that still fitted (at least 1) and `cut` set when only the end of the text cut it short.
size_t Utf8SequenceAt(std::string_view text, size_t at, size_t& matched, bool& cut);

// Whether `text` is well-formed UTF-8. With `allowCutEnd`, a sequence that is only incomplete at
// the very end is accepted.
bool IsValidUtf8(std::string_view text, bool allowCutEnd = false);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace pellomir
