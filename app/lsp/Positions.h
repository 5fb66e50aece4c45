// Where the server converts positions, and nowhere else. A client counts a line's characters in
// the negotiated unit (UTF-16 code units by default, UTF-8 bytes when both sides agree); the
// server holds a document's lines as UTF-8, and the script checker counts a finding's column in
// bytes of the line as it checked it (Shift-JIS, UTF-8, or the UTF-8 a UTF-16 line reads as).
//
//   checker column (bytes of the checked line) -> UTF-8 offset in the held line -> client units
//
// Every conversion lands on a character boundary inside the line: a position past the line's end
// is its end, one inside a character (half a surrogate pair, a byte inside a sequence) its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/scene/ScriptReader.h"

namespace pellomir {

enum class PositionEncoding { Utf16, Utf8 };

// The units before `offset` (a byte offset into the UTF-8 `line`, clamped to it).
int64_t UnitsBefore(std::string_view line, size_t offset, PositionEncoding encoding);

// The byte offset into the UTF-8 `line` of a client's `units` (negative: 0; past the end: the end).
size_t OffsetOfUnits(std::string_view line, int64_t units, PositionEncoding encoding);

// The byte offset into the UTF-8 `line` of a checker's 1-based `column` counted in `checked`, the
// line's bytes in `encoding` as the checker read them (the same characters as `line`).
size_t OffsetOfCheckedColumn(std::string_view line, std::string_view checked, ScriptEncoding encoding,
                             int64_t column);

// The length of the character at line[at] in UTF-8 (1 for a byte that starts none).
size_t Utf8CharacterLength(std::string_view line, size_t at);

}  // namespace pellomir
