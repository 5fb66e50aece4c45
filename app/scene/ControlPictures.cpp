/*
 * Copies UTF-8 text byte by byte, swapping each C0 control except tab, and DEL, for its three-byte
 * control picture; bytes from 0x80 up pass untouched, so multi-byte characters stay whole.
 */
#include "app/scene/ControlPictures.h"

#include <cstdint>

namespace pellomir {

std::string ShowControlCharacters(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) {
            // ESC (0x1B) becomes U+241B, which the next three lines write as E2 90 9B.
            const uint32_t picture = b == 0x7F ? 0x2421 : 0x2400 + b;  // three bytes in UTF-8
            out += static_cast<char>(0xE0 | (picture >> 12));
            out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (picture & 0x3F));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace pellomir
