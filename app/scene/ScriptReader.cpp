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
inline constexpr const char* ScriptUtf16 = "the script is UTF-16 text; save it as Shift-JIS or UTF-8";
inline constexpr const char* ScriptLineTooLong = "the line is longer than %zu bytes";
inline constexpr const char* ScriptLineNul = "the line holds a NUL byte";
inline constexpr const char* ScriptNotShiftJis = "the line is not valid Shift-JIS";
inline constexpr const char* ScriptNotUtf8 = "the line is not valid UTF-8";
}  // namespace messages

namespace {

constexpr size_t kReadChunk = 64 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool HasHighByte(std::string_view text)
{
    for (const char c : text)
        if (static_cast<uint8_t>(c) >= 0x80) return true;
    return false;
}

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


}  // namespace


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
    const std::string_view first = TrimBlanks(fields[0]);
    if (SameText(first, "bg")) return ScriptLineKind::Background;
    const std::string_view second = TrimBlanks(commas >= 2 ? fields[1] : line.substr(start));
    if (LooksLikeNumber(first) && (commas == 3 || LooksLikeNumber(second))) return ScriptLineKind::Dialogue;
    return ScriptLineKind::Other;
}

ScriptReader::ScriptReader(Stream& stream, ScriptEncoding encoding, size_t maxLineBytes)
    : stream_(stream), encoding_(encoding), maxLineBytes_(maxLineBytes), buffer_(kReadChunk)
{
}

bool ScriptReader::Fill()
{
    if (atEnd_) return false;
    begin_ = 0;
    end_ = stream_.Read(buffer_.data(), buffer_.size());
    if (end_ == 0) {
        atEnd_ = true;
        return false;
    }
    if (atStart_) {
        atStart_ = false;
        const auto at = [&](size_t i) { return i < end_ ? static_cast<uint8_t>(buffer_[i]) : 0; };
        if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) throw Error(messages::ScriptUtf16);
        if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF && encoding_ != ScriptEncoding::ShiftJis) {
            encoding_ = ScriptEncoding::Utf8;
            begin_ = 3;
        }
    }
    return true;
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
    bytes = TrimBlanks(bytes);
    if (encoding_ == ScriptEncoding::Detect && HasHighByte(bytes))
        encoding_ = IsValidUtf8(bytes, cut_) ? ScriptEncoding::Utf8 : ScriptEncoding::ShiftJis;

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
