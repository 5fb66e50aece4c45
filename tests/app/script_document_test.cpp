// A script written back: only the changed line differs, in the script's own encoding, line ends
// and byte-order mark, and an edit is undone exactly.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "app/scene/ScriptDocument.h"

namespace pellomir {
namespace {

using testing::ErrorOf;

// Each case edits one line of a whole script, then checks the bytes written back and the UTF-8
// text read back from that line. LineText always gives UTF-8, so the new text is given in UTF-8
// whatever the file's encoding.
TEST(ScriptDocument, ReplacingALineChangesThatLineOnly)
{
    struct Case {
        const char* name;
        std::string file;
        // Counted from 0: in the first case, 2 names the third line, 2,5,A,B.
        size_t line;
        std::string text;
        // The whole file after the edit, in the file's own encoding. Only the edited line's bytes
        // may differ from the input.
        std::string expected;
    };
    // The last case has a file of ASCII alone. Such a file counts as Shift-JIS, so new non-ASCII
    // text is written as Shift-JIS bytes, not as UTF-8.
    const Case cases[] = {
        {"Shift-JIS CR LF", "bg,100,1,2\r\n\x83\x65\x83\x58\x83\x67\r\n2,5,A,B\r\nend", 2, "2,5,\xE5\x85\xB5,\xE3\x81\x82",
         "bg,100,1,2\r\n\x83\x65\x83\x58\x83\x67\r\n2,5,\x95\xBA,\x82\xA0\r\nend"},
        {"UTF-8 LF with a byte-order mark", "\xEF\xBB\xBF" "bg,100,1,2\n\xE3\x83\x86\n2,5,A,B\n", 0, "bg,200,3,4",
         "\xEF\xBB\xBF" "bg,200,3,4\n\xE3\x83\x86\n2,5,A,B\n"},
        {"mixed line ends stay", "a\r\nb\nc", 1, "x", "a\r\nx\nc"},
        {"plain ASCII takes Shift-JIS", "a\nb\n", 1, "\xE3\x81\x82", "a\n\x82\xA0\n"},
    };
    for (const Case& c : cases) {
        ScriptDocument document(c.file);
        document.ReplaceLine(c.line, c.text);
        EXPECT_EQ(document.Bytes(), c.expected) << c.name;
        // Reading the written line back must give exactly the text that went in, so nothing is
        // lost in the conversion either way.
        EXPECT_EQ(document.LineText(c.line), c.text) << c.name;
    }
}

TEST(ScriptDocument, ReadsEveryLineWithItsTextAndKeepsTheBytesUnchanged)
{
    // Reading alone never rewrites. This holds for an empty file, a bare mark, a lone CR, and
    // bytes that form no text.
    const std::string files[] = {"", "\n", "a", "a\r\n\r\n", "\xEF\xBB\xBF", "x\r", "\x82\xA0\n\xFF\xFF\n"};
    for (const std::string& file : files) EXPECT_EQ(ScriptDocument(file).Bytes(), file);

    // After the CR LF comes one byte that does not form a whole character. That byte becomes a
    // second line of its own.
    ScriptDocument sjis("1,2,\x95\xBA,\x82\xA0\r\n\x82");
    EXPECT_EQ(sjis.Encoding(), ScriptEncoding::ShiftJis);
    // Stops here if the count is wrong, so LineText is never called on a line that is not there.
    ASSERT_EQ(sjis.LineCount(), 2u);
    EXPECT_EQ(sjis.LineText(0), "1,2,\xE5\x85\xB5,\xE3\x81\x82");
    EXPECT_EQ(sjis.LineText(1), "\xEF\xBF\xBD");
    // --encoding decides against the bytes.
    EXPECT_EQ(ScriptDocument("\xE3\x81\x82", ScriptEncoding::ShiftJis).Encoding(), ScriptEncoding::ShiftJis);
}

TEST(ScriptDocument, InsertedLinesTakeTheScriptsLineEnds)
{
    // Has CR LF, so each inserted line takes CR LF. The last line stays without an end.
    ScriptDocument document("a\r\nb");
    // Inserting after the last line first gives b the file's line end. Then c goes in with none:
    // "a\r\nb\r\nc".
    document.InsertLineAfter(1, "c");
    document.InsertLineAfter(0, "d");
    EXPECT_EQ(document.Bytes(), "a\r\nd\r\nb\r\nc");
    // Removes d together with its line end, which gives back the earlier bytes.
    document.RemoveLine(1);
    EXPECT_EQ(document.Bytes(), "a\r\nb\r\nc");

    // Each edit gives back the edit that undoes it: bytes and encoding as they were.
    ScriptDocument ascii("a\nb");
    // InsertionAfter builds the edit without applying it. Apply returns the edit that undoes it.
    // Adding non-ASCII to an ASCII file settles the encoding as Shift-JIS.
    ScriptDocument::Edit undo = ascii.Apply(ascii.InsertionAfter(1, "\xE3\x81\x82"));
    EXPECT_EQ(ascii.Bytes(), "a\nb\n\x82\xA0");
    EXPECT_EQ(ascii.Encoding(), ScriptEncoding::ShiftJis);
    ScriptDocument::Edit redo = ascii.Apply(std::move(undo));
    EXPECT_EQ(ascii.Bytes(), "a\nb");
    // Detect, not ShiftJis: undoing restores the undecided encoding as well as the bytes.
    EXPECT_EQ(ascii.Encoding(), ScriptEncoding::Detect);
    ascii.Apply(std::move(redo));
    EXPECT_EQ(ascii.Bytes(), "a\nb\n\x82\xA0");

    ScriptDocument empty("");
    empty.InsertLineAfter(0, "bg,1,2,3");
    EXPECT_EQ(empty.Bytes(), "bg,1,2,3");
    // The file has no line end to copy, so the line before the new one ends in LF.
    empty.InsertLineAfter(0, "x");
    EXPECT_EQ(empty.Bytes(), "bg,1,2,3\nx");
}

TEST(ScriptDocument, TextTheEncodingCannotHoldIsRefusedAndChangesNothing)
{
    ScriptDocument document("a\r\n\x82\xA0\r\n");
    const std::string before = document.Bytes();
    // ErrorOf runs the call and returns its error message. The message names the character that
    // cannot be written and its code point.
    EXPECT_EQ(ErrorOf([&] { document.ReplaceLine(0, "2,5,A,smile \xF0\x9F\x98\x80"); }),
              "the script is Shift-JIS, which cannot hold the character \xF0\x9F\x98\x80 (U+1F600)");
    // A line break is refused in new text, for insertion as well as replacement.
    EXPECT_EQ(ErrorOf([&] { document.InsertLineAfter(0, "a\nb"); }), "a script line cannot hold a line break");
    // Both refusals leave the bytes as they were, so the check comes before any change.
    EXPECT_EQ(document.Bytes(), before);

    ScriptDocument utf8("\xEF\xBB\xBF" "a\n");
    // A UTF-8 script holds the same character: it is written as UTF-8, and the mark stays.
    utf8.ReplaceLine(0, "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8.Bytes(), "\xEF\xBB\xBF\xF0\x9F\x98\x80\n");
}

// Each character of `text` (ASCII and a few BMP characters, as UTF-8) as a UTF-16 code unit.
std::string Utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text) {
        // For example, unit 0x5834 splits into high 0x58 and low 0x34. Little-endian writes 0x34
        // then 0x58. A character beyond the BMP reaches this loop as two surrogate units, and each
        // is written on its own.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(ScriptDocument, UTF16ScriptsKeepTheirCodeUnitsAndLineEnds)
{
    for (const bool bigEndian : {false, true}) {
        // With a byte-order mark and CR LF, and told by its NUL bytes alone with LF.
        for (const bool mark : {true, false}) {
            // Despite the name, this holds LF alone for the file without a mark.
            const std::u16string crlf = mark ? u"\r\n" : u"\n";
            const std::string file = (mark ? Utf16(u"\uFEFF", bigEndian) : std::string())
                + Utf16(u"; \u5834\u9762" + crlf + u"bg,100,1,2" + crlf + u"  2,5,A,B" + crlf + u"end", bigEndian);
            const std::string name = std::string(bigEndian ? "UTF-16BE" : "UTF-16LE") + (mark ? " with a mark" : "");
            ScriptDocument document(file);
            EXPECT_EQ(document.Encoding(), bigEndian ? ScriptEncoding::Utf16Be : ScriptEncoding::Utf16Le) << name;
            EXPECT_EQ(document.HasByteOrderMark(), mark) << name;
            // Stops before the per-line checks if the line breaks were not found in the UTF-16
            // bytes.
            ASSERT_EQ(document.LineCount(), 4u) << name;
            EXPECT_EQ(document.Bytes(), file) << name;
            EXPECT_EQ(document.LineText(0), "; \xE5\xA0\xB4\xE9\x9D\xA2") << name;
            EXPECT_EQ(document.KindOf(1), ScriptLineKind::Background) << name;
            EXPECT_EQ(document.KindOf(2), ScriptLineKind::Dialogue) << name;

            // An emoji needs no Shift-JIS here; the new line ends as the others do.
            document.ReplaceLine(2, "2,5,A,\xF0\x9F\x98\x80");
            document.InsertLineAfter(3, "x");
            // The replaced line loses its two leading spaces because the whole line is replaced.
            // The emoji is written as a surrogate pair. The old last line, end, gains the script's
            // line end before x.
            const std::string expected = (mark ? Utf16(u"\uFEFF", bigEndian) : std::string())
                + Utf16(u"; \u5834\u9762" + crlf + u"bg,100,1,2" + crlf + u"2,5,A,\U0001F600" + crlf + u"end" + crlf + u"x",
                        bigEndian);
            EXPECT_EQ(document.Bytes(), expected) << name;
        }
    }
    // An odd byte at the end stays, read as U+FFFD.
    const std::string odd("\xFF\xFE" "a\0\n\0b\0!", 9);
    ScriptDocument document(odd);
    EXPECT_EQ(document.Bytes(), odd);
    EXPECT_EQ(document.LineText(1), "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pellomir
