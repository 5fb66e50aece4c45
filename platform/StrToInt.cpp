/*
 * Parses 32-bit integers from text. DigitValue reads one character in the chosen base, and
 * TryStrToInt scans spaces, sign, hex prefix and digits with an overflow bound. StrToInt and
 * StrToIntDef wrap it with an error or a default.
 */
#include "platform/StrToInt.h"

#include "platform/Error.h"

namespace pellomir {

namespace {

int DigitValue(char c, int base)
{
    int d = 16;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    // Letters past 'f' and other bytes keep 16, which is at or above every base used, so they read
    // as non-digits; in base 10, 'a' gives -1.
    return d < base ? d : -1;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, fails: "-" and "$" are not numbers.
    if (i == text.size()) return false;

    // The magnitude may reach 2^31 only for a negative number; stop as soon as it passes that.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, the magnitude stays under 2^36, so the 64-bit product cannot
        // overflow: "-2147483648" fits, while "2147483648" fails.
        if (magnitude > limit) return false;
    }
    // 2^31 is negated in 64 bits and then fits int32_t exactly as its minimum.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

int32_t StrToInt(const std::string& text)
{
    int32_t value = 0;
    // The message quotes the text as given, with spaces and sign included.
    if (!TryStrToInt(text, value)) throw Error("'" + text + "' is not a valid integer value");
    return value;
}

int32_t StrToIntDef(const std::string& text, int32_t defaultValue)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

}  // namespace pellomir
