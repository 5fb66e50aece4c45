// Shift-JIS <-> UTF-8 on real code page 932 bytes, with damaged input.
#include <gtest/gtest.h>

#include "platform/Cp932.h"

namespace pellomir {
namespace {

TEST(Cp932, ToUtf8)
{
    struct Case { std::string sjis; std::string utf8; };
    const Case cases[] = {
        {"", ""},
        {"bg,1,-20,\\~", "bg,1,-20,\\~"},                         // ASCII, backslash and tilde kept
        {"\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {"\x95\x5C\x8E\xA6", "表示"},                              // trail byte 0x5C
        {"\x83\x41\x83\x4C\x83\x8B", "アキル"},                    // trail bytes look like ASCII letters
        {"\xB1\xB2\xB3\xDF", "ｱｲｳﾟ"},                             // half-width katakana, single bytes
        {"\x87\x40\x88\x9F", "①亜"},                               // NEC row and first kanji
        {"\x81\x60\x81\x5F", "～＼"},                              // the code page's own wave dash and backslash
        {"A\x82", "A\uFFFD"},                                      // lone lead byte at the end
        {"\xFF" "A", "\uFFFD" "A"},                                // invalid byte, then on
        {"\x82\x20" "B", "\uFFFD B"},                              // lead byte with a non-trail byte: the space survives
        {"\x85\x40\x82\xA0", "\uFFFD" "あ"},                       // unassigned double-byte code: one replacement
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(c.sjis), c.utf8) << testing::PrintToString(c.sjis);
}

TEST(Cp932, LongTextCrossesTheConversionBuffer)
{
    std::string sjis, utf8;
    for (int i = 0; i < 2000; ++i) {
        sjis += "\x95\x5C\xFF";
        utf8 += "表\uFFFD";
    }
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
}

TEST(Cp932, FromUtf8)
{
    struct Case { std::string utf8; std::string sjis; };
    const Case cases[] = {
        {"", ""},
        {"C:\\Games\\", "C:\\Games\\"},
        {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
        {"表示", "\x95\x5C\x8E\xA6"},
        {"ｱｲｳ", "\xB1\xB2\xB3"},
        {"a€b", "a?b"},                       // no euro sign in the code page
        {"😀x", "?x"},
        {"\xC3(", "?("},                      // truncated sequence in the middle
        {"ok\xE6\x97", "ok?"},                // truncated sequence at the end
        {"\x80z", "?z"},                      // stray continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp932(c.utf8), c.sjis) << c.utf8;
}

}  // namespace
}  // namespace pellomir

namespace pellomir {
namespace {

TEST(Cp932, FirstCharacterOutside)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Hi there\r\nBye ~ \\", ""},
        {"こんにちは、旅の方。①～ｱ", ""},
        {"caf\xC3\xA9", "\xC3\xA9"},                               // é is not in the game's encoding
        {"ok \xF0\x9F\x98\x80 then \xE2\x99\xA5", "\xF0\x9F\x98\x80"},  // the first of two
        {"\xE2\x99\xA5 then \xF0\x9F\x98\x80", "\xE2\x99\xA5"},
    };
    for (const auto& [text, first] : cases) EXPECT_EQ(FirstCharacterOutsideCp932(text), first) << text;
}

}  // namespace
}  // namespace pellomir
