// Text comparison as the game's Windows file system and lists see it: ASCII letters fold, every
// other byte compares exactly. Shift-JIS text steps over double-byte characters whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellomir {

// Lead bytes of a Shift-JIS (code page 932) double-byte character.
bool IsCp932LeadByte(uint8_t b);

// Whether every byte is below 0x80: the same text in ASCII, Shift-JIS and UTF-8.
bool IsAscii(std::string_view text);

std::string LowerAscii(std::string_view text);

// Equal after folding ASCII letters; bytes of 0x80 and above compare exactly, so UTF-8 is safe.
bool SameText(std::string_view a, std::string_view b);

// As SameText for Shift-JIS bytes: the trail byte of a double-byte character may look like an
// ASCII letter (0x82 0x61 is not "a"), so it is compared exactly, never folded.
bool SameTextCp932(std::string_view a, std::string_view b);

// The key of a Shift-JIS text under SameTextCp932: ASCII letters outside double-byte characters
// upper-cased, everything else kept. Two texts are SameTextCp932 exactly when their keys are
// equal, so a hash of keys finds a line by name without comparing every line.
std::string FoldCp932(std::string_view text);

// Order without regard to ASCII letter case: <0, 0 or >0. Letters fold to upper case, as the
// Windows file system sorts, so "_x" comes after "Ax".
int CompareText(std::string_view a, std::string_view b);

}  // namespace pellomir
