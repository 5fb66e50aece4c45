// An ordered list of text lines (Shift-JIS bytes, kept as they are; unsorted, duplicates kept)
// with name=value access: the NPC table, the field lists, file lists. The list owns its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir {

class StringList {
public:
    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }

    // Each of these fails with "リストのインデックスが範囲を超えています (%d)" for an index
    // outside the list.
    const std::string& Strings(int32_t index) const;
    std::string Names(int32_t index) const;           // before the first "="; empty when none
    std::string ValueFromIndex(int32_t index) const;  // after the first "="; empty when none

    // The first line from the top equal to `text` without regard to ASCII letter case (double-byte
    // characters compared exactly); -1 when none.
    int32_t IndexOf(std::string_view text) const;

    // The first line from the top whose name equals `name` without regard to ASCII letter case
    // (double-byte characters compared exactly); lines without "=" never match. -1 when none.
    int32_t IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;  // empty when no line has the name

    int32_t Add(std::string line);  // returns the new line's index
    void Clear() { lines_.clear(); }

    // Replaces the lines with those of a text: a line ends at CR LF, a lone CR or a lone LF; a
    // last line without an end counts, an end at the very end adds no empty line; NUL ends the text.
    void SetText(std::string_view text);

private:
    void CheckIndex(int32_t index) const;

    std::vector<std::string> lines_;
};

}  // namespace pellomir
