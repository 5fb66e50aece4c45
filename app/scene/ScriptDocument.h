// A writer's script held whole, to show it line by line and to write lines back into it without
// touching anything else: every line keeps its own bytes and its own line end, the byte-order mark
// stays, and the encoding is the one the script was read in. No Qt.
//
//   [EF BB BF] bytes end | bytes end | ... | bytes ""        end: CR LF, LF, or "" for the last
//
// The encoding is told as ScriptReader tells it (UTF-16 by its byte-order mark or its NUL bytes;
// else a UTF-8 byte-order mark, else the first line holding a byte of 0x80 or above: valid UTF-8
// or else Shift-JIS), so the window and a storyboard of the same file agree on every line. A
// script of plain ASCII has no encoding of its own yet; text written into it is Shift-JIS, the
// game's encoding. In a UTF-16 script a line's bytes and its end are UTF-16 code units too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/ScriptReader.h"

namespace pellomir {

class ScriptDocument {
public:
    ScriptDocument() = default;
    // `encoding` as --encoding gives it; Detect tells it from the bytes.
    explicit ScriptDocument(std::string_view fileBytes, ScriptEncoding encoding = ScriptEncoding::Detect);

    // Shift-JIS, UTF-8 or UTF-16 once told; Detect for a script of plain ASCII.
    ScriptEncoding Encoding() const { return encoding_; }
    bool HasByteOrderMark() const { return byteOrderMark_; }

    size_t LineCount() const { return lines_.size(); }
    // The line as the file holds it, without its line end.
    std::string_view LineBytes(size_t index) const { return lines_.at(index).bytes; }
    // Whether the line ends in CR LF.
    bool EndsInCrLf(size_t index) const;
    // The line as UTF-8 for a person to read (what does not decode is U+FFFD).
    std::string LineText(size_t index) const;
    // The line's kind, told as the script reader tells it.
    ScriptLineKind KindOf(size_t index) const;

    struct Line {
        std::string bytes;
        std::string end;  // CR LF, LF, or "" for a last line that has none, in the script's encoding
    };

    // A change to the lines, as it is made and as it is undone: the `removed` lines from `first`
    // give way to `inserted`, and the script's encoding becomes `encoding`. Small whatever the
    // script's length, so an undo history of many changes to a long script stays small too.
    struct Edit {
        size_t first = 0;
        size_t removed = 0;
        std::vector<Line> inserted;
        ScriptEncoding encoding = ScriptEncoding::Detect;
    };

    // Write `text` (UTF-8, one line) over line `index`, or as a new line after it (`index` may be
    // LineCount() - 1 to append; an empty script takes its first line at 0). Raises, changing
    // nothing, for a line break in the text or a character the script's encoding cannot hold
    // (the message names it). A new line takes the line end of the line it follows (LF in a
    // script that has none yet), and the line it follows gets one if it was the last line.
    void ReplaceLine(size_t index, std::string_view text);
    void InsertLineAfter(size_t index, std::string_view text);
    void RemoveLine(size_t index);
    // The edits the two make, without making them; raise as they do.
    Edit ReplacementOf(size_t index, std::string_view text) const;
    Edit InsertionAfter(size_t index, std::string_view text) const;
    // Makes `edit` and returns the edit that undoes it.
    Edit Apply(Edit edit);

    // The whole file as it is to be written.
    std::string Bytes() const;

private:
    void SplitLines(std::string_view fileBytes);
    std::string EncodeLineEnd(std::string_view end) const;
    std::string ByteOrderMark() const;
    std::string Encode(std::string_view text) const;
    void DecideEncoding(std::string_view lineBytes);

    std::vector<Line> lines_;
    ScriptEncoding encoding_ = ScriptEncoding::Detect;
    bool byteOrderMark_ = false;
};

}  // namespace pellomir
