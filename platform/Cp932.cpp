#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/Text.h"

namespace pellomir {

namespace {

constexpr std::string_view ReplacementUtf8 = "\xEF\xBF\xBD";

struct IconvCloser {
    using pointer = iconv_t;
    void operator()(iconv_t cd) const { ::iconv_close(cd); }
};

// Runs iconv over `input`; at every byte sequence it rejects, appends `replacement` and skips the
// number of bytes `skip` gives for what is left of the input.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view input, std::string_view replacement, Skip skip)
{
    std::string result;
    iconv_t raw = ::iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII, which both encodings share, can be kept.
        for (const char c : input) {
            if (static_cast<uint8_t>(c) < 0x80) result += c;
            else result += replacement;
        }
        return result;
    }
    std::unique_ptr<void, IconvCloser> cd(raw);

    char* in = const_cast<char*>(input.data());  // iconv's signature; it never writes the input
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = ::iconv(raw, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(buffer, static_cast<size_t>(out - buffer));
        if (rc != static_cast<size_t>(-1) || error == E2BIG) continue;
        // EILSEQ (an invalid sequence) or EINVAL (one cut off at the end of the input)
        result += replacement;
        const size_t n = error == EINVAL ? inLeft : skip(std::string_view(in, inLeft));
        in += n;
        inLeft -= n;
        ::iconv(raw, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

// A lead byte with a byte of the trail range after it is one unmapped character; otherwise only
// the bad byte goes, so an ASCII byte after a stray lead byte survives.
size_t SkipCp932(std::string_view rest)
{
    if (rest.size() >= 2 && IsCp932LeadByte(static_cast<uint8_t>(rest[0]))) {
        const auto trail = static_cast<uint8_t>(rest[1]);
        if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) return 2;
    }
    return 1;
}

// One UTF-8 character: its lead byte and the continuation bytes that follow it.
size_t SkipUtf8(std::string_view rest)
{
    const auto lead = static_cast<uint8_t>(rest[0]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < length && n < rest.size() && (static_cast<uint8_t>(rest[n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes)
{
    // ASCII is the same in both encodings, and opening a converter costs far more than the copy.
    if (IsAscii(bytes)) return std::string(bytes);
    return Convert("UTF-8", "CP932", bytes, ReplacementUtf8, SkipCp932);
}

std::string Utf8ToCp932(std::string_view text)
{
    return Convert("CP932", "UTF-8", text, "?", SkipUtf8);
}

std::string FirstCharacterOutsideCp932(std::string_view text)
{
    // Code page 932 holds all of ASCII; most names and many texts need no converter at all.
    if (IsAscii(text)) return {};
    std::string first;
    Convert("CP932", "UTF-8", text, "", [&first](std::string_view rest) {
        const size_t n = SkipUtf8(rest);
        if (first.empty()) first = std::string(rest.substr(0, n));
        return n;
    });
    return first;
}

}  // namespace pellomir
