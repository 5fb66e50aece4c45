/*
 * Formats printf-style into a std::string and spells counts and positions in English: ordinals,
 * plural nouns, and lists of ordinals joined with commas and a final "and".
 */
#include "platform/Format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace pellomir {

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures on a copy, because this call consumes its va_list and the second call needs the
    // original one untouched.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // Zero length, or a negative result for a format error, leaves the string empty.
    if (length > 0) {
        result.resize(static_cast<size_t>(length));
        // The size plus one leaves room for the terminating NUL that vsnprintf writes.
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

std::string Ordinal(int n)
{
    const int lastTwo = n % 100;
    // 11, 12 and 13 take "th" whatever their last digit: 12 gives "12th", while 22 gives "22nd".
    const char* suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
        : n % 10 == 1                                    ? "st"
        : n % 10 == 2                                    ? "nd"
        : n % 10 == 3                                    ? "rd"
                                                         : "th";
    return Format("%d%s", n, suffix);
}

std::string Counted(int64_t count, const std::string& noun)
{
    return Format("%" PRId64 " ", count) + noun + (count == 1 ? "" : "s");
}

std::string Ordinals(const std::vector<int>& numbers)
{
    std::string joined;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Three numbers give "1st, 2nd and 3rd", and two give "1st and 2nd".
        if (i > 0) joined += i + 1 == numbers.size() ? " and " : ", ";
        joined += Ordinal(numbers[i]);
    }
    return joined;
}

}  // namespace pellomir
