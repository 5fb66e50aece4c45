// UTF-16 names: the per-code-unit lowercase behind the registry's order, and UTF-8 conversion.
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/Utf16.h"

namespace pellomir {
namespace {

TEST(Utf16, LowercaseEqualsGlibcOverTheWholePlane)
{
    // glibc's C.UTF-8 locale carries the same simple lowercase mappings; a table of our own
    // keeps the order independent of which locales a machine has.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (locale == nullptr) GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    for (uint32_t unit = 0; unit < 0x10000; ++unit)
        ASSERT_EQ(static_cast<uint32_t>(LowerCodeUnit(static_cast<char16_t>(unit))),
                  static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(unit), locale)))
            << std::hex << unit;
    ::freelocale(locale);
}

TEST(Utf16, LowercaseCases)
{
    struct Case { char16_t unit; char16_t lower; };
    const Case cases[] = {
        {u'A', u'a'}, {u'z', u'z'}, {u'_', u'_'}, {u'[', u'['},
        {u'É', u'é'}, {u'Ｂ', u'ｂ'}, {u'ａ', u'ａ'}, {u'Σ', u'σ'}, {u'Ж', u'ж'},
        {u'İ', u'i'},              // simple mapping, not the two-unit "i̇"
        {u'ß', u'ß'}, {u'ẞ', u'ß'},
        {u'\u212A', u'k'},         // KELVIN SIGN
        {u'ゲ', u'ゲ'}, {char16_t{0xD800}, char16_t{0xD800}}, {char16_t{0xFFFF}, char16_t{0xFFFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(LowerCodeUnit(c.unit), c.lower) << std::hex << int{c.unit};
}

TEST(Utf16, OrderLowersEachUnitAndPutsPrefixesFirst)
{
    // The order in which Wine lists these subkeys, whatever order they were made in.
    const std::vector<std::u16string> expected = {u"[x]", u"_u", u"A", u"ab", u"b", u"C", u"f0",
                                                  u"F1", u"Zeta", u"é", u"ゲーム", u"ａ", u"Ｂ"};
    std::vector<std::u16string> names = expected;
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return CompareIgnoringCase(a, b) < 0; });
    EXPECT_EQ(names, expected);

    EXPECT_EQ(CompareIgnoringCase(u"ÉTÉ", u"été"), 0);
    EXPECT_TRUE(SameIgnoringCase(u"Software", u"SOFTWARE"));
    EXPECT_FALSE(SameIgnoringCase(u"Software", u"Softwar"));
    EXPECT_LT(CompareIgnoringCase(u"Games", u"GAMES_OLD"), 0);
}

TEST(Utf16, Utf8ToUtf16IsStrict)
{
    struct Case { const char* utf8; std::optional<std::u16string> units; };
    const Case cases[] = {
        {"", u""},
        {"C:", u"C:"},
        {"été", u"été"},
        {"ゲーム", u"ゲーム"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
        {"\xC0\x80", std::nullopt},            // overlong NUL
        {"\xE0\x80\xAF", std::nullopt},        // overlong '/'
        {"\xED\xA0\x80", std::nullopt},        // an encoded surrogate
        {"\xF4\x90\x80\x80", std::nullopt},    // past U+10FFFF
        {"\xE3\x82", std::nullopt},            // cut short
        {"\x80", std::nullopt},                // a lone trail byte
        {"a\xFF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.units) << c.utf8;
}

TEST(Utf16, Utf16ToUtf8ReplacesLoneSurrogates)
{
    struct Case { std::u16string units; std::string utf8; };
    const Case cases[] = {
        {u"ゲーム", "ゲーム"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD"},
        {std::u16string{u'a', char16_t{0xDC00}, u'b'}, "a\xEF\xBF\xBD" "b"},
        {std::u16string{char16_t{0xDBFF}, char16_t{0xD800}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.units), c.utf8);
}

TEST(Utf16, SameNameIgnoringCase)
{
    EXPECT_TRUE(SameNameIgnoringCase("Orlavane", "ORLAVANE"));
    EXPECT_TRUE(SameNameIgnoringCase("Été", "éTÉ"));
    EXPECT_TRUE(SameNameIgnoringCase("ＢＯＸ", "ｂｏｘ"));
    EXPECT_FALSE(SameNameIgnoringCase("Games", "Game"));
    EXPECT_FALSE(SameNameIgnoringCase("\xFF", "\xFF"));  // malformed UTF-8 names nothing
}

}  // namespace
}  // namespace pellomir
