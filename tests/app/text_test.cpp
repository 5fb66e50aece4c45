#include <gtest/gtest.h>

#include <QString>

#include "GuiApplication.h"
#include "app/scene/TextCheck.h"
#include "app/scene/TextPainter.h"
#include "platform/Surface16.h"

namespace pellomir {
namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;

// A surface whose every pixel differs from its neighbours and from black and white, so any
// pixel the text touches, or the 16 -> 32 -> 16 bit round trip changes, shows.
Surface16 PatternedSurface()
{
    Surface16 surface(800, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) surface.Row(y)[x] = static_cast<uint16_t>(0x1234 + x * 7 + y * 131) | 0x0821;
    return surface;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom inclusive
    int count = 0;
    void Add(int x, int y)
    {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        ++count;
    }
};

struct Ink {
    Box white, black, other;
};

Ink InkOf(const Surface16& before, const Surface16& after)
{
    Ink ink;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint16_t pixel = after.Pixel(x, y);
            if (pixel == before.Pixel(x, y)) continue;
            (pixel == kWhite ? ink.white : pixel == kBlack ? ink.black : ink.other).Add(x, y);
        }
    return ink;
}

// The first row of each run of rows holding white ink, for a text drawn on black.
std::vector<int> WhiteLineTops(const QString& text)
{
    Surface16 surface(800, 480);
    DrawDialogueTexts(surface, QString(), text);
    std::vector<int> tops;
    bool previous = false;
    for (int y = 0; y < 480; ++y) {
        bool white = false;
        for (int x = 0; x < 800; ++x) white = white || surface.Pixel(x, y) == kWhite;
        if (white && !previous) tops.push_back(y);
        previous = white;
    }
    return tops;
}

class TextPainterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::EnsureGuiApplication();
    }
};

TEST_F(TextPainterTest, NameIsWhiteOutlinedInBlackFromItsPoint)
{
    const Surface16 before = PatternedSurface();
    Surface16 after = before;
    DrawDialogueTexts(after, QStringLiteral("Guard"), QString());
    const Ink ink = InkOf(before, after);

    EXPECT_EQ(ink.other.count, 0) << "only black and white are drawn; the rest is unchanged";
    ASSERT_GT(ink.white.count, 20);
    // White starts at x = 12 (glyphs may have a small left bearing) and below y = 388.
    EXPECT_GE(ink.white.left, 12);
    EXPECT_LE(ink.white.left, 15);
    EXPECT_GE(ink.white.top, 388);
    EXPECT_LE(ink.white.bottom, 388 + 15 + 1);
    // The outline: black one pixel to the right, above and below the white.
    EXPECT_EQ(ink.black.right, ink.white.right + 1);
    EXPECT_EQ(ink.black.top, ink.white.top - 1);
    EXPECT_EQ(ink.black.bottom, ink.white.bottom + 1);
    EXPECT_GE(ink.black.left, ink.white.left);
}

TEST_F(TextPainterTest, TextStaysInItsRectangleWithAShadow)
{
    const Surface16 before = PatternedSurface();
    Surface16 after = before;
    QString text;
    for (int line = 0; line < 12; ++line)
        text += QStringLiteral("line %1 with several words that go on and on and on and on and on and on, long enough to wrap around the right edge of the box\r\n").arg(line);
    DrawDialogueTexts(after, QString(), text);
    const Ink ink = InkOf(before, after);

    EXPECT_EQ(ink.other.count, 0);
    ASSERT_GT(ink.white.count, 500);
    EXPECT_GE(ink.white.left, 20);
    EXPECT_GE(ink.white.top, 408);
    EXPECT_LE(ink.white.right, 776);
    EXPECT_LE(ink.white.bottom, 477);
    EXPECT_GE(ink.black.left, 20);
    EXPECT_GE(ink.black.top, 407);
    EXPECT_LE(ink.black.right, 776);
    EXPECT_LE(ink.black.bottom, 477);
    EXPECT_GT(ink.white.right, 700) << "long lines fill the width before they wrap";
}

TEST_F(TextPainterTest, LinesFollowEveryFifteenPixelsAsTheFaceIsTall)
{
    const std::vector<int> lineTops = WhiteLineTops(QStringLiteral("L\r\nL\r\nL\r\nL\r\nL\r\nL"));
    ASSERT_EQ(lineTops.size(), 5u) << "the sixth line lies below the rectangle";
    for (size_t i = 1; i < lineTops.size(); ++i) EXPECT_EQ(lineTops[i] - lineTops[i - 1], 15);
}

TEST_F(TextPainterTest, AnEmptyLineKeepsItsPlace)
{
    const std::vector<int> lineTops = WhiteLineTops(QStringLiteral("L\r\n\r\nL"));
    ASSERT_EQ(lineTops.size(), 2u);
    EXPECT_EQ(lineTops[1] - lineTops[0], 30);
}

TEST_F(TextPainterTest, EmptyTextsDrawNothing)
{
    const Surface16 before = PatternedSurface();
    Surface16 after = before;
    DrawDialogueTexts(after, QString(), QString());
    EXPECT_TRUE(after == before);
}

TEST_F(TextPainterTest, JapaneseTextDrawsWithTheStandInFace)
{
    const Surface16 before = PatternedSurface();
    Surface16 after = before;
    DrawDialogueTexts(after, QStringLiteral("衛兵"), QStringLiteral("こんにちは、旅の方。\r\n二行目です。"));
    const Ink ink = InkOf(before, after);
    EXPECT_EQ(ink.other.count, 0);
    EXPECT_GT(ink.white.count, 100);
    EXPECT_GE(ink.white.top, 388);
}

// Lines break between words only: a word wider than the rectangle takes a line of its own and runs
// past the right edge, where the drawing cuts it; Japanese text breaks between its characters.
TEST_F(TextPainterTest, AWordWiderThanTheRectangleIsCutAtItsRightEdge)
{
    const QString word = QString(120, u'W');
    const struct {
        QString text;
        std::vector<bool> cut;  // per line
    } cases[] = {
        {QStringLiteral("Hi ") + word, {false, true}},
        {word + QStringLiteral(" and the rest"), {true, false}},
        {QStringLiteral("1234567890").repeated(12), {true}},
        {QStringLiteral("word ").repeated(40), {false, false}},
        {QString(100, QChar(0x3042)), {false, false}},  // あ
        {QStringLiteral("旅の方、") + QString(80, QChar(0x5DDD)), {false, false}},  // 川
    };
    for (const auto& c : cases) {
        std::vector<bool> cut;
        for (const DialogueTextLine& line : DialogueTextLines(c.text)) cut.push_back(line.cutAtRight);
        EXPECT_EQ(cut, c.cut) << c.text.left(20).toStdString();
    }

    // The word is drawn up to the rectangle's edge on its own line, and no further line follows.
    const Surface16 before = PatternedSurface();
    Surface16 surface = before;
    DrawDialogueTexts(surface, QString(), QStringLiteral("Hi ") + word);
    EXPECT_EQ(WhiteLineTops(QStringLiteral("Hi ") + word).size(), 2u);
    const Ink ink = InkOf(before, surface);
    EXPECT_EQ(ink.white.right, 776);
    EXPECT_EQ(ink.black.right, 776);
}

// The window's text check names the shown lines cut at the right, beside those cut at the bottom.
TEST_F(TextPainterTest, TheTextCheckNamesTheLinesCutAtTheRight)
{
    const QString word = QString(120, u'W');
    const struct {
        QString text;
        std::vector<int> cutAtRight;
        const char* said;
    } cases[] = {
        {QStringLiteral("Hi ") + word, {2}, "2 lines: the 2nd cut at the right"},
        {word + QStringLiteral("\r\n") + word + QStringLiteral("\r\nend\r\n") + word, {1, 2, 4},
         "4 lines: the 1st, 2nd and 4th cut at the right"},
        {QStringLiteral("1\r\n2\r\n3\r\n4\r\n") + word, {5}, "5 lines: the 5th cut at the right, the 5th cut off"},
        {word + QStringLiteral("\r\n2\r\n3\r\n4\r\n5\r\n") + word, {1},
         "6 lines: the 1st cut at the right, the 5th cut off, 1 not shown"},
        {QString(100, QChar(0x3042)), {}, "2 lines"},
    };
    for (const auto& c : cases) {
        const TextCheck check = CheckDialogueText(QString(), c.text);
        EXPECT_EQ(check.cutAtRight, c.cutAtRight) << c.said;
        EXPECT_EQ(DescribeTextCheck(check).toStdString(), c.said);
        EXPECT_EQ(HasWarnings(check), !c.cutAtRight.empty()) << c.said;
    }
}

// Only the rows the texts can touch go through the 32-bit copy; the whole surface is the reference.
TEST_F(TextPainterTest, TheBandGivesTheWholeSurfacesPixels)
{
    const QString stacked = QStringLiteral("A") + QString(40, QChar(0x0301));  // accents piled far above the line
    struct Case {
        QString name, text;
    } cases[] = {
        {QStringLiteral("Guard"), QStringLiteral("Hi there\r\nBye")},
        {QStringLiteral("衛兵"), QString()},
        {QStringLiteral("ÅÉÎ ǺǼ Ẫ"), QStringLiteral("ÅÉÎ")},
        {stacked, QString()},
        {QString(), stacked + QStringLiteral(" text")},
        {QStringLiteral("A very long name that runs far beyond the frame and off the right edge of the picture"), QString()},
    };
    for (const Case& c : cases) {
        Surface16 band = PatternedSurface();
        Surface16 whole = band;
        DrawDialogueTexts(band, c.name, c.text);
        DrawDialogueTexts(whole, c.name, c.text, 0);
        EXPECT_TRUE(band == whole) << c.name.toStdString();
        EXPECT_FALSE(whole == PatternedSurface()) << c.name.toStdString();
    }
}

}  // namespace
}  // namespace pellomir
