// Case-insensitive comparison of UTF-8 and Shift-JIS text, and the listing order.
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace pellomir {
namespace {

TEST(Text, LeadBytesOfCodePage932)
{
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsCp932LeadByte(static_cast<uint8_t>(b)), lead) << b;
    }
}

TEST(Text, LowerAsciiLeavesOtherBytes)
{
    EXPECT_EQ(LowerAscii("MAP/0001.D2M.ZIP"), "map/0001.d2m.zip");
    EXPECT_EQ(LowerAscii("\x82\x60@[Z]"), "\x82\x60@[z]");
    EXPECT_EQ(LowerAscii("Ä"), "Ä");  // UTF-8 bytes untouched
}

TEST(Text, SameTextFoldsAsciiOnly)
{
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"Map", "mAP", true},
        {"", "", true},
        {"map", "maps", false},
        {"@", "`", false},          // 0x40 and 0x60 differ by the case bit but are not letters
        {"[", "{", false},
        {"Äpfel", "äpfel", false},  // only ASCII folds
        {"tex", "TEX", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(Text, SameTextCp932ComparesTrailBytesExactly)
{
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"\x82\x60" "abc", "\x82\x60" "ABC", true},   // full-width "Ａ" then ASCII
        {"\x82\x60", "\x82\x81", false},              // full-width "Ａ" and "ａ" do not fold
        {"\x83\x41", "\x83\x61", false},              // trail bytes 'A' and 'a': two different characters
        {"\x83\x61", "\x83\x61", true},
        {"\x95\x5C" "A", "\x95\x5C" "a", true},       // "表" then a letter that folds
        {"\x83", "\x83", true},                       // lone lead byte at the end
        {"\xB1" "a", "\xB1" "A", true},               // half-width katakana is single-byte
        {"a\x83", "A\x84", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameTextCp932(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The lookup key agrees with the comparison, so a hash of keys finds the same lines.
        EXPECT_EQ(FoldCp932(c.a) == FoldCp932(c.b), c.same) << c.a << " / " << c.b;
    }
    // Plain SameText would fold the trail byte and call these equal.
    EXPECT_TRUE(SameText("\x83\x41", "\x83\x61"));
}

TEST(Text, CompareTextOrdersAsTheWindowsFileSystem)
{
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("B", "a"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("_x", "Ax"), 0);  // letters fold upward, below '_'
    EXPECT_LT(CompareText("Z", "\x82\x60"), 0);
}

}  // namespace
}  // namespace pellomir
