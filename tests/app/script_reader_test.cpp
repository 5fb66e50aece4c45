// The script reader: line splitting, kinds, encodings and the problems of damaged lines, on
// scripts built from bytes in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/scene/ScriptReader.h"
#include "platform/Stream.h"
#include "platform/Utf8.h"

namespace pellomir {
namespace {

using Kind = ScriptLineKind;

// Holds each line the reader handed out, in order, and the encoding it reported once reading
// ended.
struct Read {
    std::vector<ScriptLine> lines;
    ScriptEncoding encoding;
};

// Builds a reader over an in-memory copy of `bytes` and drains it. `cap` is the line byte limit,
// so tests can use a small one such as 40.
Read ReadAll(const std::string& bytes, ScriptEncoding encoding = ScriptEncoding::Detect, size_t cap = kMaxScriptLineBytes)
{
    MemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Rewinds to the first written byte before the reader is made, so the reader sees the whole
    // script from its start.
    stream.SetPosition(0);
    ScriptReader reader(stream, encoding, cap);
    Read read;
    ScriptLine line;
    while (reader.Next(line)) read.lines.push_back(line);
    // Asked only after the last line, so it shows what detection settled on over the whole read.
    // An all-ASCII script such as "bg,1,2,3\r\n" still reports Detect.
    read.encoding = reader.Encoding();
    return read;
}

// A leading "bg" field followed by a comma counts as Background even when its numbers are bad or
// missing, so the parser can name the fault. Dialogue needs a numeric-looking first field and at
// least three fields: "3,000 gold pieces" has only two and stays Other.
TEST(ClassifyScriptLine, CommandsAreToldFromProseAndOtherCommands)
{
    struct Case {
        const char* line;
        Kind kind;
    } cases[] = {
        {"bg,100,4800,1920", Kind::Background},
        {"BG,100,4800,1920", Kind::Background},      // the parser says what is wrong with it
        {"bg ,1,2,3", Kind::Background},
        {"bg,x,1,2", Kind::Background},
        {"bg,1", Kind::Background},
        {"bg", Kind::Other},
        {"bgm,3", Kind::Other},
        {"2,5,Guard,Hi", Kind::Dialogue},
        {"2,5,Guard,a,b,c", Kind::Dialogue},
        {"2,zz,Name,Text", Kind::Dialogue},         // four fields: meant as a dialogue
        {"2,5,Guard", Kind::Dialogue},              // two numbers: a dialogue missing its text
        {"2 ,5,Guard,Hi", Kind::Dialogue},
        {"99999999999,5,A,B", Kind::Dialogue},      // too large, still a number
        {"-1,$1F,A,B", Kind::Dialogue},
        {"0x10,x2,A,B", Kind::Dialogue},
        {"3,000 gold pieces", Kind::Other},         // prose that starts with a number
        {"x,5,Guard,Hi", Kind::Other},
        {"wait,30", Kind::Other},
        {"; a comment, with commas", Kind::Other},
        {"16", Kind::Other},
        {"", Kind::Other},
        {",,,", Kind::Other},
    };
    // The line is streamed with a failure, so a failing case is named.
    for (const Case& c : cases) EXPECT_EQ(ClassifyScriptLine(c.line), c.kind) << c.line;
}

// Lines are numbered from 1. A blank line and a prose line both count and both read as empty text.
// A final line without an end still counts, while the end after the last line adds none.
TEST(ScriptReader, SplitsLinesAndNumbersThem)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> texts;  // each line's text; Other lines read as ""
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"bg,1,2,3", {"bg,1,2,3"}},
        {"bg,1,2,3\r\n2,5,A,B\r\n", {"bg,1,2,3", "2,5,A,B"}},
        {"bg,1,2,3\n\nprose\n2,5,A,B", {"bg,1,2,3", "", "", "2,5,A,B"}},
        {" \tbg,1,2,3 \t\r\n", {"bg,1,2,3"}},                 // surrounding blanks go
        {"2,5,A,B\r\r\n", {"2,5,A,B\r"}},                      // only one CR belongs to the line end
        {"2,5,A, B \n", {"2,5,A, B"}},
    };
    for (const Case& c : cases) {
        const Read read = ReadAll(c.bytes);
        // ASSERT rather than EXPECT, so the indexing below never runs past the lines read.
        ASSERT_EQ(read.lines.size(), c.texts.size()) << ::testing::PrintToString(c.bytes);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            // For example, the fourth line of "bg,1,2,3\n\nprose\n2,5,A,B" has number 4.
            EXPECT_EQ(read.lines[i].number, static_cast<int64_t>(i + 1));
            EXPECT_EQ(read.lines[i].text, c.texts[i]) << ::testing::PrintToString(c.bytes);
            EXPECT_EQ(read.lines[i].problem, "");
        }
    }
}

TEST(ScriptReader, DetectsTheEncodingAndDecodesToUtf8)
{
    const std::string sjisName = "\x91\xBA\x90\x6C";  // 村人
    struct Case {
        std::string bytes;
        ScriptEncoding asked;
        ScriptEncoding found;
        std::string text;  // of the last line
    } cases[] = {
        {"16,1," + sjisName + ",x", ScriptEncoding::Detect, ScriptEncoding::ShiftJis, "16,1,村人,x"},
        {"16,1,村人,x", ScriptEncoding::Detect, ScriptEncoding::Utf8, "16,1,村人,x"},
        {"\xEF\xBB\xBF" "16,1,村人,x", ScriptEncoding::Detect, ScriptEncoding::Utf8, "16,1,村人,x"},
        {"\xEF\xBB\xBF" "bg,1,2,3", ScriptEncoding::Detect, ScriptEncoding::Utf8, "bg,1,2,3"},
        {"bg,1,2,3\r\n", ScriptEncoding::Detect, ScriptEncoding::Detect, "bg,1,2,3"},
        // the first line with a high byte decides, a prose line too
        {"; 村人\n2,5," + sjisName + ",x", ScriptEncoding::Detect, ScriptEncoding::Utf8, "2,5,\uFFFD\uFFFD\uFFFDl,x"},
        {"; " + sjisName + "\n2,5,村人,x", ScriptEncoding::Detect, ScriptEncoding::ShiftJis, ""},
        {"16,1,村人,x", ScriptEncoding::ShiftJis, ScriptEncoding::ShiftJis, ""},
        {"16,1," + sjisName + ",x", ScriptEncoding::Utf8, ScriptEncoding::Utf8, "16,1,\uFFFD\uFFFD\uFFFDl,x"},
    };
    // An empty expected text means only the encoding is checked. This covers cases whose decoded
    // text is not compared.
    for (const Case& c : cases) {
        const Read read = ReadAll(c.bytes, c.asked);
        ASSERT_FALSE(read.lines.empty());
        EXPECT_EQ(read.encoding, c.found) << ::testing::PrintToString(c.bytes);
        // Skipped when no text is given, such as UTF-8 bytes read as Shift-JIS.
        if (!c.text.empty()) {
            EXPECT_EQ(read.lines.back().text, c.text) << ::testing::PrintToString(c.bytes);
        }
    }
}

TEST(ScriptReader, DamagedCommandLinesCarryTheirProblemAndProseIsLeftAlone)
{
    // 100 bytes, well past the cap of 40 used below.
    const std::string longText(100, 'x');
    struct Case {
        std::string bytes;
        Kind kind;
        std::string problem;
    } cases[] = {
        {"2,5,A," + longText, Kind::Dialogue, "the line is longer than 40 bytes"},
        {"bg,1,2,3" + std::string(60, ' ') + "\n", Kind::Background, "the line is longer than 40 bytes"},
        {"2,5,A,村村村村村村村村村村村村", Kind::Dialogue, "the line is longer than 40 bytes"},  // cut within a character
        {"; " + longText, Kind::Other, ""},
        {"prose" + longText + "\n2,5,A,B", Kind::Dialogue, ""},  // the rest of a cut line is skipped
        {std::string("2,5,A,B\0C", 9), Kind::Dialogue, "the line holds a NUL byte"},
        {std::string("; a\0", 4), Kind::Other, ""},
        {"\xEF\xBB\xBF" "2,5,A,\xC3\x28", Kind::Dialogue, "the line is not valid UTF-8"},
        {"2,5,A,\xFF", Kind::Dialogue, "the line is not valid Shift-JIS"},
        {"2,5,A,\x82", Kind::Dialogue, "the line is not valid Shift-JIS"},
        {"2,5,A,\x85\x40", Kind::Dialogue, "the line is not valid Shift-JIS"},
    };
    // The last line is checked because the "prose" case reads two lines. That case's cut first
    // line must not spill into a third.
    for (const Case& c : cases) {
        // Cap 40, so small inputs overflow it. The problem text names the cap that was passed.
        const Read read = ReadAll(c.bytes, ScriptEncoding::Detect, 40);
        ASSERT_FALSE(read.lines.empty());
        EXPECT_EQ(read.lines.back().kind, c.kind) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(read.lines.back().problem, c.problem) << ::testing::PrintToString(c.bytes);
        // Holds even when the cut falls inside a multi-byte character or the bytes did not decode.
        EXPECT_TRUE(IsValidUtf8(read.lines.back().text)) << ::testing::PrintToString(c.bytes);
    }
}

TEST(ScriptReader, LinesLongerThanTheReadBufferAreCutAtTheCap)
{
    // 300 × 1024 = 307200 filler bytes after the six-byte prefix.
    const std::string huge = "2,5,A," + std::string(300 * 1024, 'y') + "\r\n2,5,B,C\r\n";
    const Read read = ReadAll(huge);
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[0].text.size(), kMaxScriptLineBytes);
    EXPECT_EQ(read.lines[0].problem, "the line is longer than 65536 bytes");
    EXPECT_EQ(read.lines[1].text, "2,5,B,C");
    EXPECT_EQ(read.lines[1].number, 2);
}

// UTF-16 as a Windows editor saves it: `text` (ASCII and Japanese) in either byte order, with
// or without a byte-order mark.
std::string Utf16(const std::u16string& text, bool littleEndian, bool mark)
{
    // Each code unit becomes two bytes. For example, 'b' (0x0062) gives 62 00 little-endian and 00
    // 62 big-endian. A surrogate pair is written as its two units in turn.
    std::string bytes;
    // With `mark` set, U+FEFF is put before the text, so it is the first unit written.
    for (const char16_t unit : (mark ? u"\uFEFF" : u"") + text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// A stream that hands out at most `piece` bytes per read, as a pipe may: code units and
// surrogate pairs then fall across reads.
class TrickleStream final : public Stream {
public:
    // `piece` caps every read, whatever the reader asks for.
    TrickleStream(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    size_t Read(void* buffer, size_t count) override
    {
        // For example, with 10 bytes, position 9, piece 3 and count 4096, this returns 1. At the
        // end it returns 0, which ends the reading.
        const size_t n = std::min({count, piece_, bytes_.size() - static_cast<size_t>(position_)});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += static_cast<int64_t>(n);
        return n;
    }
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position; }

private:
    std::string bytes_;
    size_t piece_;
    // Starts at 0, so no rewind is needed before reading, unlike the memory stream.
    int64_t position_ = 0;
};

TEST(ScriptReader, Utf16IsReadWithOrWithoutAByteOrderMark)
{
    // The emoji is a surrogate pair, so the split-read cases below can cut between its two units.
    const std::u16string script = u"; 台本\r\nbg,100,4800,1920\r\n16,1,村人,\U0001F600こんにちは\r\n";
    // The first line is prose, so it reads as empty text.
    const std::vector<std::string> expected = {"", "bg,100,4800,1920", "16,1,村人,\U0001F600こんにちは"};
    for (const bool littleEndian : {true, false}) {
        for (const bool mark : {true, false}) {
            const std::string bytes = Utf16(script, littleEndian, mark);
            // The encoding found depends only on byte order, not on whether a mark is present.
            const ScriptEncoding found = littleEndian ? ScriptEncoding::Utf16Le : ScriptEncoding::Utf16Be;
            SCOPED_TRACE(::testing::Message() << "little endian " << littleEndian << ", mark " << mark);
            // Whatever was asked for: NUL bytes tell UTF-16 from the 8-bit encodings.
            for (const ScriptEncoding asked : {ScriptEncoding::Detect, ScriptEncoding::ShiftJis, ScriptEncoding::Utf8}) {
                const Read read = ReadAll(bytes, asked);
                EXPECT_EQ(read.encoding, found);
                ASSERT_EQ(read.lines.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(read.lines[i].text, expected[i]);
                    EXPECT_EQ(read.lines[i].problem, "");
                }
            }
            // One byte at a time and three at a time: units and pairs split between reads.
            for (const size_t piece : {size_t{1}, size_t{3}}) {
                TrickleStream stream(bytes, piece);
                // Uses the default cap. Only the texts are compared here.
                ScriptReader reader(stream, ScriptEncoding::Detect);
                std::vector<std::string> texts;
                // `line` is scoped to the loop and reused for each Next.
                for (ScriptLine line; reader.Next(line);) texts.push_back(line.text);
                EXPECT_EQ(texts, expected) << piece;
            }
        }
    }
}

TEST(ScriptReader, DamagedUtf16ShowsWhatIsLost)
{
    struct Case {
        std::string bytes;
        std::string text;  // of the only line
    } cases[] = {
        {Utf16(u"2,5,A,x", true, true) + "\x3D\xD8" + Utf16(u"y", true, false), "2,5,A,x\uFFFDy"},  // high surrogate alone
        {Utf16(u"2,5,A,x", true, true) + std::string("\x00\xDE", 2), "2,5,A,x\uFFFD"},               // low surrogate alone
        {Utf16(u"2,5,A,x", true, true) + "\x3D\xD8", "2,5,A,x\uFFFD"},                              // cut after a high surrogate
        {Utf16(u"2,5,A,x", false, true) + "y", "2,5,A,x\uFFFD"},                                    // an odd last byte
        {Utf16(u"2,5,A,", true, true) + std::string("\0\0", 2) + Utf16(u"x", true, false), std::string("2,5,A,\0x", 8)},
    };
    // Every case is one line. Damaged units become U+FFFD, while a NUL unit is kept as a NUL byte.
    for (const Case& c : cases) {
        const Read read = ReadAll(c.bytes);
        ASSERT_EQ(read.lines.size(), 1u) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(read.lines[0].text, c.text) << ::testing::PrintToString(c.bytes);
        EXPECT_TRUE(IsValidUtf8(read.lines[0].text));
    }
    // The fifth case is read again because it is the only one expected to carry a problem.
    EXPECT_EQ(ReadAll(cases[4].bytes).lines[0].problem, "the line holds a NUL byte");
}

// UTF-16 is not chosen for NULs that are scattered, rare, or present on both byte positions alike.
TEST(ScriptReader, FewOrEvenlySpreadNulsAreNoUtf16)
{
    std::string random(20000, '\0');
    uint32_t state = 12345;
    // A fixed seed makes the "random" bytes the same on every run. Each byte is the top eight bits
    // of the state.
    for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    // 11 + 10 = 21 bytes, so the length covers the NUL inside "B\0C". That gives one NUL in 221
    // bytes.
    const std::string damaged = std::string("bg,100,1,1\n2,5,A,B\0C\n", 21) + std::string(200, 'x') + "\n";
    // All zeros: NULs at even and odd positions alike.
    const std::string zeros(64, '\0');
    for (const std::string& bytes : {random, damaged, zeros}) {
        const Read read = ReadAll(bytes);
        EXPECT_NE(read.encoding, ScriptEncoding::Utf16Le);
        EXPECT_NE(read.encoding, ScriptEncoding::Utf16Be);
    }
    // The NUL does not end or split a line: bg, the damaged dialogue and the x line make three.
    EXPECT_EQ(ReadAll(damaged).lines.size(), 3u);
}

}  // namespace
}  // namespace pellomir
