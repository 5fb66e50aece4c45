/*
 * Decodes one sequence at a time in Utf8SequenceAt. IsValidUtf8 and SanitizeUtf8 both walk the
 * text by the length it returns, and differ only in what they do when it returns 0.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace pellomir {

size_t Utf8SequenceAt(std::string_view text, size_t at, size_t& matched, bool& cut)
{
    const auto lead = static_cast<uint8_t>(text[at]);
    matched = 1;
    cut = false;
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Only the second byte's range narrows by lead byte. Example: lead 0xE0 with second byte 0x9F
    // is rejected, since that would be an overlong form.
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;         // no overlong forms
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;        // no surrogates
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;         // no overlong forms
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;        // nothing past U+10FFFF
    else return 0;
    for (size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) {
            cut = true;
            return 0;
        }
        const auto b = static_cast<uint8_t>(text[at + k]);
        // Every byte after the second must be a plain continuation byte, 0x80 to 0xBF.
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
        ++matched;
    }
    return length;
}

bool IsValidUtf8(std::string_view text, bool allowCutEnd)
{
    for (size_t at = 0; at < text.size();) {
        size_t matched = 0;
        bool cut = false;
        const size_t length = Utf8SequenceAt(text, at, matched, cut);
        // A sequence can be cut only at the end of the text, so accepting it here also ends the
        // walk.
        if (length == 0) return cut && allowCutEnd;
        at += length;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t matched = 0;
        bool cut = false;
        const size_t length = Utf8SequenceAt(text, at, matched, cut);
        if (length == 0) {
            result += kUtf8Replacement;
            // The lead byte and the continuation bytes that fitted become a single U+FFFD.
            // Example: "\xE2\x82A" gives matched 2, so one replacement, and then 'A' is kept.
            at += matched;
        } else {
            result.append(text, at, length);
            at += length;
        }
    }
    return result;
}

}  // namespace pellomir
