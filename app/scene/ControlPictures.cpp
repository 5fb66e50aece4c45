#include "app/scene/ControlPictures.h"

#include <cstdint>

#include "platform/Format.h"
#include "platform/Utf8.h"

namespace pellomir {

namespace {

void AppendPicture(std::string& out, uint32_t code)
{
    // Control pictures lie in U+2400..U+2421: three UTF-8 bytes.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string ShowControlCharacters(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        const auto b = static_cast<uint8_t>(utf8[at]);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t') AppendPicture(out, 0x2400 + b);
            else if (b == 0x7F) AppendPicture(out, 0x2421);
            else out += static_cast<char>(b);
            ++at;
            continue;
        }
        size_t matched = 0;
        bool cut = false;
        const size_t length = Utf8SequenceAt(utf8, at, matched, cut);
        if (length == 0) {
            out += kUtf8Replacement;
            at += matched;
        } else if (b == 0xC2 && static_cast<uint8_t>(utf8[at + 1]) < 0xA0) {
            // U+0080..U+009F, encoded C2 80..C2 9F.
            out += Format("<U+%04X>", static_cast<unsigned>(utf8[at + 1]) & 0xFF);
            at += length;
        } else {
            out.append(utf8.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace pellomir
