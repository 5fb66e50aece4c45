#include "app/scene/ScriptDocument.h"

#include <iterator>
#include <stdexcept>

#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

namespace pellomir {

namespace messages {
inline constexpr const char* ScriptLineBreak = "a script line cannot hold a line break";
inline constexpr const char* ScriptCannotHold = "the script is %s, which cannot hold the character %s (U+%04X)";
}  // namespace messages

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutCr(std::string_view text)
{
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

// Well-formed UTF-8 as the bytes of UTF-16 code units.
std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian)
{
    std::string out;
    for (const char16_t unit : Utf8ToUtf16(text).value_or(u"\uFFFD")) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// The bytes of UTF-16 code units as UTF-8; a lone surrogate or an odd byte at the end is U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]), second = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    std::string out = Utf16ToUtf8(units);
    if (bytes.size() % 2) out += kUtf8Replacement;
    return out;
}

// The code point of the well-formed UTF-8 sequence that starts `text`.
uint32_t CodePointOf(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[i])); };
    const uint32_t lead = byte(0);
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return (lead & 0x1F) << 6 | (byte(1) & 0x3F);
    if (lead < 0xF0) return (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

}  // namespace

ScriptDocument::ScriptDocument(std::string_view fileBytes, ScriptEncoding encoding) : encoding_(encoding)
{
    // UTF-16 is told whatever encoding was asked for, as the reader tells it.
    size_t byteOrderMarkBytes = 0;
    const ScriptEncoding utf16 = TellUtf16(fileBytes, Utf16ByNulBytes::Told, byteOrderMarkBytes);
    if (utf16 != ScriptEncoding::Detect) {
        encoding_ = utf16;
    } else if (fileBytes.substr(0, 3) == kByteOrderMark && encoding_ != ScriptEncoding::ShiftJis) {
        encoding_ = ScriptEncoding::Utf8;
        byteOrderMarkBytes = 3;
    }
    byteOrderMark_ = byteOrderMarkBytes > 0;
    fileBytes.remove_prefix(byteOrderMarkBytes);
    SplitLines(fileBytes);
}

void ScriptDocument::SplitLines(std::string_view fileBytes)
{
    // A line ends at a LF, and a CR just before it is part of its end; in UTF-16 both are whole
    // code units, and an odd byte at the end stays with the last line.
    const size_t unit = IsUtf16(encoding_) ? 2 : 1;
    const std::string lf = EncodeLineEnd("\n"), cr = EncodeLineEnd("\r");
    size_t start = 0;
    while (start < fileBytes.size()) {
        size_t lf_at = start;
        while (lf_at + unit <= fileBytes.size() && fileBytes.substr(lf_at, unit) != lf) lf_at += unit;
        Line line;
        if (lf_at + unit > fileBytes.size()) {
            line.bytes.assign(fileBytes.substr(start));
            start = fileBytes.size();
        } else {
            const bool crlf = lf_at >= start + unit && fileBytes.substr(lf_at - unit, unit) == cr;
            const size_t end = crlf ? lf_at - unit : lf_at;
            line.bytes.assign(fileBytes.substr(start, end - start));
            line.end.assign(fileBytes.substr(end, lf_at + unit - end));
            start = lf_at + unit;
        }
        DecideEncoding(line.bytes);
        lines_.push_back(std::move(line));
    }
}

void ScriptDocument::DecideEncoding(std::string_view lineBytes)
{
    // The script reader's rule: the first line with a byte above ASCII decides.
    if (encoding_ == ScriptEncoding::Detect) encoding_ = EncodingToldByLine(lineBytes);
}

std::string ScriptDocument::LineText(size_t index) const
{
    const std::string& bytes = lines_.at(index).bytes;
    if (encoding_ == ScriptEncoding::ShiftJis) return Cp932ToUtf8(bytes);
    if (IsUtf16(encoding_)) return Utf16BytesToUtf8(bytes, encoding_ == ScriptEncoding::Utf16Be);
    return SanitizeUtf8(bytes);
}

bool ScriptDocument::EndsInCrLf(size_t index) const
{
    return lines_.at(index).end == EncodeLineEnd("\r\n");
}

ScriptLineKind ScriptDocument::KindOf(size_t index) const
{
    // Commas, digits and "bg" are the same bytes in Shift-JIS and UTF-8, so those lines are told
    // on their bytes without decoding them; a stray CR at the end of the file is no part of a field.
    if (IsUtf16(encoding_)) return ClassifyScriptLine(TrimScriptBlanks(WithoutCr(LineText(index))));
    return ClassifyScriptLine(TrimScriptBlanks(WithoutCr(lines_.at(index).bytes)));
}

std::string ScriptDocument::EncodeLineEnd(std::string_view end) const
{
    return IsUtf16(encoding_) ? Utf8ToUtf16Bytes(end, encoding_ == ScriptEncoding::Utf16Be) : std::string(end);
}

std::string ScriptDocument::Encode(std::string_view text) const
{
    if (text.find_first_of("\r\n") != std::string_view::npos) throw Error(messages::ScriptLineBreak);
    const std::string clean = SanitizeUtf8(text);
    if (encoding_ == ScriptEncoding::Utf8) return clean;
    if (IsUtf16(encoding_)) return Utf8ToUtf16Bytes(clean, encoding_ == ScriptEncoding::Utf16Be);
    const std::string outside = FirstCharacterOutsideCp932(clean);
    if (!outside.empty())
        throw Error(Format(messages::ScriptCannotHold, "Shift-JIS", outside.c_str(), CodePointOf(outside)));
    return Utf8ToCp932(clean);
}

ScriptDocument::Edit ScriptDocument::ReplacementOf(size_t index, std::string_view text) const
{
    Edit edit{index, 1, {Line{Encode(text), lines_.at(index).end}}, encoding_};
    if (encoding_ == ScriptEncoding::Detect && !IsAscii(edit.inserted[0].bytes)) edit.encoding = ScriptEncoding::ShiftJis;
    return edit;
}

ScriptDocument::Edit ScriptDocument::InsertionAfter(size_t index, std::string_view text) const
{
    Line line{Encode(text), {}};
    const ScriptEncoding encoding =
        encoding_ == ScriptEncoding::Detect && !IsAscii(line.bytes) ? ScriptEncoding::ShiftJis : encoding_;
    if (lines_.empty()) return Edit{0, 0, {std::move(line)}, encoding};
    Line before = lines_.at(index);
    if (before.end.empty()) {
        // The line it follows was the last one; it now ends as the script's other lines do.
        before.end = EncodeLineEnd("\n");
        for (const Line& other : lines_)
            if (!other.end.empty()) {
                before.end = other.end;
                break;
            }
    } else {
        line.end = before.end;
    }
    return Edit{index, 1, {std::move(before), std::move(line)}, encoding};
}

ScriptDocument::Edit ScriptDocument::Apply(Edit edit)
{
    if (edit.first > lines_.size() || edit.removed > lines_.size() - edit.first)
        throw std::out_of_range("ScriptDocument::Apply");
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(edit.first);
    const auto last = first + static_cast<std::ptrdiff_t>(edit.removed);
    Edit undo{edit.first, edit.inserted.size(), {std::make_move_iterator(first), std::make_move_iterator(last)}, encoding_};
    const auto at = lines_.erase(first, last);
    lines_.insert(at, std::make_move_iterator(edit.inserted.begin()), std::make_move_iterator(edit.inserted.end()));
    encoding_ = edit.encoding;
    return undo;
}

void ScriptDocument::ReplaceLine(size_t index, std::string_view text)
{
    Apply(ReplacementOf(index, text));
}

void ScriptDocument::InsertLineAfter(size_t index, std::string_view text)
{
    Apply(InsertionAfter(index, text));
}

void ScriptDocument::RemoveLine(size_t index)
{
    // The line before keeps its end, so the lines around the removed one stay as they were.
    Apply(Edit{index, 1, {}, encoding_});
}

std::string ScriptDocument::ByteOrderMark() const
{
    if (encoding_ == ScriptEncoding::Utf16Le) return "\xFF\xFE";
    if (encoding_ == ScriptEncoding::Utf16Be) return "\xFE\xFF";
    return std::string(kByteOrderMark);
}

std::string ScriptDocument::Bytes() const
{
    std::string bytes;
    if (byteOrderMark_) bytes += ByteOrderMark();
    for (const Line& line : lines_) {
        bytes += line.bytes;
        bytes += line.end;
    }
    return bytes;
}

}  // namespace pellomir
