// A writer's scenario script, read one line at a time so that a script of any length costs the
// memory of one line: each line's number, its kind, and for the two scene commands its text in
// UTF-8. No Qt, so the fuzz target can take it alone.
//
//   [EF BB BF] line (CR LF | LF) line (CR LF | LF) ... [a last line without LF]
//
// The game reads scripts as Shift-JIS; writers' editors often save UTF-8. Unless told which, the
// reader decides at the first line holding a byte of 0x80 or above: valid UTF-8 makes the script
// UTF-8, anything else Shift-JIS. A byte-order mark makes it UTF-8 at once. Commas, digits,
// blanks and "bg" are the same bytes in both, and neither encoding puts such a byte inside a
// character, so a line's kind is found on its bytes before any decoding.
//
// Some Windows editors save UTF-16 ("Unicode"), with or without a byte-order mark. Neither
// Shift-JIS nor UTF-8 text holds NUL bytes, while UTF-16 puts one beside every ASCII character,
// all on the same side of its code units; the first 64 KiB tell, whatever encoding was asked
// for. Such a script is turned into UTF-8 as it is read, and read on as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir {

class Stream;

enum class ScriptEncoding { Detect, ShiftJis, Utf8, Utf16Le, Utf16Be };

enum class ScriptLineKind {
    Other,       // prose, comments, blank lines and the script's other commands: skipped
    Background,  // the first field is "bg" (any case): meant as bg,MAP,X,Y
    Dialogue,    // the first field is a number, and there are four fields or the second is a number too
};

// A scene command is a few hundred bytes; a longer line is kept only this far, so a line of
// megabytes costs no more than this.
inline constexpr size_t kMaxScriptLineBytes = 64 * 1024;

struct ScriptLine {
    int64_t number = 0;  // 1-based
    ScriptLineKind kind = ScriptLineKind::Other;
    // A scene command's text without the surrounding blanks, as UTF-8 (what does not decode is
    // U+FFFD); empty for Other lines, which are never decoded.
    std::string text;
    // Why a scene command cannot be used as it stands (cut at the length cap, a NUL byte, bytes
    // that are not valid in the script's encoding); empty when it can.
    std::string problem;
};

// Whether the reader tells UTF-16 from the NUL bytes of the script's start: a script read whole
// does; a line read on its own, in a script whose encoding is already told, must not.
enum class Utf16ByNulBytes { Told, NotTold };

class ScriptReader {
public:
    // Reads `stream` from its position to its end. `maxLineBytes` is the length cap (tests use
    // small ones).
    ScriptReader(Stream& stream, ScriptEncoding encoding, size_t maxLineBytes = kMaxScriptLineBytes,
                 Utf16ByNulBytes utf16ByNuls = Utf16ByNulBytes::Told);

    // The next line, or false after the last one. Raises the stream's read error.
    bool Next(ScriptLine& line);

    // The script's encoding: Detect until a line decided it; Utf16Le or Utf16Be from the first
    // line on for a UTF-16 script.
    ScriptEncoding Encoding() const { return encoding_; }

    // The bytes of the line Next gave last, as the file holds them: blanks, a CR before the LF
    // and any byte a decoding would replace kept; cut at the length cap.
    std::string_view LineBytes() const { return line_; }

private:
    bool ReadRawLine();  // the next line's bytes (at most the cap) into line_
    bool Fill();
    void FillFirst();
    void DecodeUtf16(const uint8_t* bytes, size_t count);  // appends UTF-8 to buffer_
    void PutUtf16Unit(uint32_t unit);
    void PutCodePoint(uint32_t code);

    Stream& stream_;
    ScriptEncoding encoding_;
    size_t maxLineBytes_;
    std::vector<char> buffer_;
    size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
    size_t end_ = 0;
    bool atStart_ = true;
    bool atEnd_ = false;
    // A UTF-16 script's raw bytes, and what a read left of a code unit or a surrogate pair.
    bool utf16_ = false;
    Utf16ByNulBytes utf16ByNuls_ = Utf16ByNulBytes::Told;
    std::vector<uint8_t> raw_;
    int carry_ = -1;               // an odd byte left over, or -1
    uint32_t highSurrogate_ = 0;   // a high surrogate waiting for its low half, or 0
    int64_t number_ = 0;
    std::string line_;
    bool cut_ = false;
};

inline bool IsUtf16(ScriptEncoding encoding)
{
    return encoding == ScriptEncoding::Utf16Le || encoding == ScriptEncoding::Utf16Be;
}

// Whether a script starting with `start` is UTF-16, as the reader tells it from the first 64 KiB:
// a byte-order mark (`byteOrderMarkBytes` becomes its length, 2, else 0), else, when `byNuls`
// allows, NUL bytes nearly all on one side of the code units. Detect when it is not.
ScriptEncoding TellUtf16(std::string_view start, Utf16ByNulBytes byNuls, size_t& byteOrderMarkBytes);

// The blanks the reader takes away around a line and its fields: spaces and tabs.
inline bool IsScriptBlank(char c)
{
    return c == ' ' || c == '\t';
}
std::string_view TrimScriptBlanks(std::string_view text);

// The encoding a script's first line above ASCII tells: UTF-8 when the line is valid UTF-8 (with
// `cutShort`, a sequence cut off by the line's end counts as valid), else Shift-JIS; Detect for
// a line of ASCII, which tells nothing.
ScriptEncoding EncodingToldByLine(std::string_view bytes, bool cutShort = false);

// The kind of one line, its surrounding blanks already removed; see ScriptLineKind.
ScriptLineKind ClassifyScriptLine(std::string_view line);

}  // namespace pellomir
