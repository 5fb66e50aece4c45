/*
 * Converts between byte offsets in a UTF-8 line, the client's units and the checker's byte columns
 * by walking a line one character at a time from its start. A byte that starts no character counts
 * as a one-byte character, so each walk always moves forward.
 */
#include "app/lsp/Positions.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/Utf8.h"

namespace pellomir {

size_t Utf8CharacterLength(std::string_view line, size_t at)
{
    size_t matched = 0;
    bool cut = false;
    const size_t length = Utf8SequenceAt(line, at, matched, cut);
    return length > 0 ? length : 1;
}

int64_t UnitsBefore(std::string_view line, size_t offset, PositionEncoding encoding)
{
    offset = std::min(offset, line.size());
    if (encoding == PositionEncoding::Utf8) {
        // On a character's start, as every position the server writes is.
        while (offset > 0 && offset < line.size() && (static_cast<uint8_t>(line[offset]) & 0xC0) == 0x80) --offset;
        return static_cast<int64_t>(offset);
    }
    int64_t units = 0;
    for (size_t at = 0; at < offset;) {
        const size_t length = Utf8CharacterLength(line, at);
        // An offset inside a character counts none of it: in "a😀", offset 3 gives 1.
        if (at + length > offset) break;
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

size_t OffsetOfUnits(std::string_view line, int64_t units, PositionEncoding encoding)
{
    size_t at = 0;
    int64_t counted = 0;
    while (at < line.size()) {
        const size_t length = Utf8CharacterLength(line, at);
        const int64_t width = encoding == PositionEncoding::Utf8 ? static_cast<int64_t>(length) : (length == 4 ? 2 : 1);
        // Stops before a character it cannot take whole: in "a😀" with 2 UTF-16 units, the pair
        // would need 3, so the result is byte 1, the pair's start. A negative count stops at 0.
        if (counted + width > units) break;
        counted += width;
        at += length;
    }
    return at;
}

size_t OffsetOfCheckedColumn(std::string_view line, std::string_view checked, ScriptEncoding encoding,
                             int64_t column)
{
    // Count the characters of the checked bytes before the column, then step as many characters
    // into the held line: the two hold the same characters, one for one.
    const size_t target = column <= 1 ? 0 : static_cast<size_t>(std::min<int64_t>(column - 1, checked.size()));
    size_t characters = 0;
    for (size_t at = 0; at < target; ++characters) {
        const auto b = static_cast<uint8_t>(checked[at]);
        size_t length = 1;
        // In Shift-JIS, a lead byte with a byte after it is two bytes. Otherwise a byte below 0x80
        // is one. For example, Shift-JIS "あa" at column 4 gives target 3 and two characters, which
        // is offset 4 in the UTF-8 "あa".
        if (encoding == ScriptEncoding::ShiftJis) length = IsCp932LeadByte(b) && at + 1 < checked.size() ? 2 : 1;
        else if (b >= 0x80) length = Utf8CharacterLength(checked, at);
        if (at + length > target) break;
        at += length;
    }
    size_t at = 0;
    for (; characters > 0 && at < line.size(); --characters) at += Utf8CharacterLength(line, at);
    return std::min(at, line.size());
}

}  // namespace pellomir
