// printf-style formatting into a std::string, for the program's message and command formats
// ("bg,%d,%d,%d", "ファイル %s は開けません", "%.4d.dtx.zip" ...), which are printf formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellomir {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1st", "2nd", "3rd", "4th", "11th", "21st": a line's place as the program's messages name it.
std::string Ordinal(int n);

// "1 scene", "2 scenes": a count with its noun.
std::string Counted(int64_t count, const std::string& noun);

// Ordinals joined as a sentence joins them: "2nd", "1st and 3rd", "1st, 2nd and 4th".
std::string Ordinals(const std::vector<int>& numbers);

}  // namespace pellomir
