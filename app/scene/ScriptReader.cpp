#include "app/scene/ScriptReader.h"

#include <cstring>

#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace pellomir {

namespace messages {
inline constexpr const char* ScriptLineTooLong = "the line is longer than %zu bytes";
inline constexpr const char* ScriptLineNul = "the line holds a NUL byte";
inline constexpr const char* ScriptNotShiftJis = "the line is not valid Shift-JIS";
inline constexpr const char* ScriptNotUtf8 = "the line is not valid UTF-8";
}  // namespace messages

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// A chunk of UTF-16 becomes at most 3 UTF-8 bytes per 2 bytes, plus what a chunk's edge left.
constexpr size_t kDecodedChunk = kReadChunk / 2 * 3 + 16;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A number as the command parser reads one, of any length: an optional sign, then decimal digits,
// or hex digits after "$", "x", "X", "0x" or "0X". Too large a number still looks like one, so
// the line fails with the parser's message instead of being skipped as prose.
bool LooksLikeNumber(std::string_view field)
{
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
    bool hex = false;
    if (field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
        field.remove_prefix(2);
        hex = true;
    } else if (!field.empty() && (field.front() == '$' || field.front() == 'x' || field.front() == 'X')) {
        field.remove_prefix(1);
        hex = true;
    }
    if (field.empty()) return false;
    for (const char c : field)
        if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return false;
    return true;
}

// UTF-16 told by its NUL bytes: many of them, nearly all on one side of the code units (ASCII
// characters have a zero high byte). Random bytes or NUL padding spread theirs evenly.
ScriptEncoding Utf16ByNuls(std::string_view bytes)
{
    const size_t count = bytes.size();
    size_t nulAtEven = 0, nulAtOdd = 0;
    for (size_t i = 0; i + 1 < count; i += 2) {
        nulAtEven += bytes[i] == 0;
        nulAtOdd += bytes[i + 1] == 0;
    }
    // Even a script of Japanese prose has its line ends and commands in ASCII: a few percent of
    // its units at the least, and more than a damaged line's stray NUL or two.
    const size_t units = count / 2;
    const auto tells = [&](size_t nuls, size_t others) { return nuls >= 4 && nuls * 32 >= units && others * 4 < nuls; };
    if (tells(nulAtOdd, nulAtEven)) return ScriptEncoding::Utf16Le;
    if (tells(nulAtEven, nulAtOdd)) return ScriptEncoding::Utf16Be;
    return ScriptEncoding::Detect;
}

}  // namespace

std::string_view TrimScriptBlanks(std::string_view text)
{
    while (!text.empty() && IsScriptBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsScriptBlank(text.back())) text.remove_suffix(1);
    return text;
}

ScriptEncoding EncodingToldByLine(std::string_view bytes, bool cutShort)
{
    if (IsAscii(bytes)) return ScriptEncoding::Detect;
    return IsValidUtf8(bytes, cutShort) ? ScriptEncoding::Utf8 : ScriptEncoding::ShiftJis;
}

ScriptEncoding TellUtf16(std::string_view start, Utf16ByNulBytes byNuls, size_t& byteOrderMarkBytes)
{
    start = start.substr(0, kReadChunk);
    byteOrderMarkBytes = 0;
    const auto at = [&](size_t i) { return i < start.size() ? static_cast<uint8_t>(start[i]) : 0; };
    const bool littleEndianMark = at(0) == 0xFF && at(1) == 0xFE;
    const bool bigEndianMark = at(0) == 0xFE && at(1) == 0xFF;
    if (littleEndianMark || bigEndianMark) {
        byteOrderMarkBytes = 2;
        return littleEndianMark ? ScriptEncoding::Utf16Le : ScriptEncoding::Utf16Be;
    }
    return byNuls == Utf16ByNulBytes::Told ? Utf16ByNuls(start) : ScriptEncoding::Detect;
}

ScriptLineKind ClassifyScriptLine(std::string_view line)
{
    // The first three fields; the fourth, the dialogue text, may hold further commas.
    std::string_view fields[3];
    size_t commas = 0;
    size_t start = 0;
    while (commas < 3) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) break;
        fields[commas++] = line.substr(start, comma - start);
        start = comma + 1;
    }
    if (commas == 0) return ScriptLineKind::Other;
    // Blanks around a field are a typo the parser reports, not a reason to skip the line.
    const std::string_view first = TrimScriptBlanks(fields[0]);
    if (SameText(first, "bg")) return ScriptLineKind::Background;
    const std::string_view second = TrimScriptBlanks(commas >= 2 ? fields[1] : line.substr(start));
    if (LooksLikeNumber(first) && (commas == 3 || LooksLikeNumber(second))) return ScriptLineKind::Dialogue;
    return ScriptLineKind::Other;
}

ScriptReader::ScriptReader(Stream& stream, ScriptEncoding encoding, size_t maxLineBytes, Utf16ByNulBytes utf16ByNuls)
    : stream_(stream), encoding_(encoding), maxLineBytes_(maxLineBytes), buffer_(kDecodedChunk),
      utf16ByNuls_(utf16ByNuls)
{
}

void ScriptReader::FillFirst()
{
    // The whole first chunk, even from a pipe that gives a few bytes at a time: the encoding is
    // told from it.
    atStart_ = false;
    while (end_ < kReadChunk) {
        const size_t n = stream_.Read(buffer_.data() + end_, kReadChunk - end_);
        if (n == 0) break;
        end_ += n;
    }
    size_t skip = 0;
    ScriptEncoding utf16 = TellUtf16(std::string_view(buffer_.data(), end_), utf16ByNuls_, skip);
    // A caller that knows a whole script is UTF-16 (a window that read it) says so. A line read
    // on its own in a UTF-16 script comes decoded already, as LineBytes() gave it.
    if (utf16 == ScriptEncoding::Detect && utf16ByNuls_ == Utf16ByNulBytes::Told && IsUtf16(encoding_))
        utf16 = encoding_;
    if (utf16 != ScriptEncoding::Detect) {
        encoding_ = utf16;
        utf16_ = true;
        raw_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(skip), buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
        end_ = 0;
        DecodeUtf16(raw_.data(), raw_.size());
        raw_.resize(kReadChunk);
        return;
    }
    if (std::string_view(buffer_.data(), end_).substr(0, 3) == "\xEF\xBB\xBF" && encoding_ != ScriptEncoding::ShiftJis) {
        encoding_ = ScriptEncoding::Utf8;
        begin_ = 3;
    }
}

bool ScriptReader::Fill()
{
    begin_ = 0;
    end_ = 0;
    if (atStart_) FillFirst();
    while (end_ == begin_ && !atEnd_) {
        if (!utf16_) {
            begin_ = 0;
            end_ = stream_.Read(buffer_.data(), kReadChunk);
            atEnd_ = end_ == 0;
            continue;
        }
        const size_t n = stream_.Read(raw_.data(), kReadChunk);
        if (n > 0) {
            DecodeUtf16(raw_.data(), n);
            continue;
        }
        // A last odd byte or a high surrogate without its low half is a character lost.
        if (carry_ >= 0 || highSurrogate_ != 0) PutCodePoint(0xFFFD);
        carry_ = -1;
        highSurrogate_ = 0;
        atEnd_ = true;
    }
    return end_ > begin_;
}

void ScriptReader::DecodeUtf16(const uint8_t* bytes, size_t count)
{
    const bool littleEndian = encoding_ == ScriptEncoding::Utf16Le;
    const auto unit = [&](uint8_t first, uint8_t second) {
        return littleEndian ? static_cast<uint32_t>(first | second << 8) : static_cast<uint32_t>(first << 8 | second);
    };
    size_t i = 0;
    if (carry_ >= 0 && count > 0) {
        PutUtf16Unit(unit(static_cast<uint8_t>(carry_), bytes[0]));
        carry_ = -1;
        i = 1;
    }
    for (; i + 1 < count; i += 2) PutUtf16Unit(unit(bytes[i], bytes[i + 1]));
    if (i < count) carry_ = bytes[i];
}

void ScriptReader::PutUtf16Unit(uint32_t unit)
{
    if (highSurrogate_ != 0) {
        const uint32_t high = highSurrogate_;
        highSurrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return PutCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        PutCodePoint(0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) highSurrogate_ = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF) PutCodePoint(0xFFFD);
    else PutCodePoint(unit);
}

void ScriptReader::PutCodePoint(uint32_t code)
{
    char* out = buffer_.data() + end_;
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        end_ += 1;
    } else if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        end_ += 2;
    } else if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | code >> 12);
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        end_ += 3;
    } else {
        out[0] = static_cast<char>(0xF0 | code >> 18);
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        end_ += 4;
    }
}

bool ScriptReader::ReadRawLine()
{
    line_.clear();
    cut_ = false;
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !Fill()) return any;
        any = true;
        const char* start = buffer_.data() + begin_;
        const size_t available = end_ - begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t take = lf ? static_cast<size_t>(lf - start) : available;
        const size_t room = maxLineBytes_ - line_.size();
        if (take > room) cut_ = true;
        line_.append(start, take > room ? room : take);
        begin_ += take;
        if (lf) {
            ++begin_;
            return true;
        }
    }
}

bool ScriptReader::Next(ScriptLine& line)
{
    if (!ReadRawLine()) return false;
    line.number = ++number_;
    line.text.clear();
    line.problem.clear();

    std::string_view bytes = line_;
    if (!cut_ && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    bytes = TrimScriptBlanks(bytes);
    if (encoding_ == ScriptEncoding::Detect) encoding_ = EncodingToldByLine(bytes, cut_);

    line.kind = ClassifyScriptLine(bytes);
    if (line.kind == ScriptLineKind::Other) return true;

    bool decodes = true;
    if (encoding_ == ScriptEncoding::ShiftJis) {
        line.text = Cp932ToUtf8(bytes);
        decodes = line.text.find(kUtf8Replacement) == std::string::npos;
    } else if (IsValidUtf8(bytes)) {
        line.text.assign(bytes);
    } else {
        line.text = SanitizeUtf8(bytes);
        decodes = false;
    }

    if (cut_) line.problem = Format(messages::ScriptLineTooLong, maxLineBytes_);
    else if (bytes.find('\0') != std::string_view::npos) line.problem = messages::ScriptLineNul;
    else if (!decodes)
        line.problem = encoding_ == ScriptEncoding::ShiftJis ? messages::ScriptNotShiftJis : messages::ScriptNotUtf8;
    return true;
}

}  // namespace pellomir
