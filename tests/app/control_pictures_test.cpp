// Script text made safe for a terminal and the contact sheet: every control character visible,
// nothing a terminal would act on, everything else untouched.
#include <gtest/gtest.h>

#include <string>

#include "app/scene/ControlPictures.h"

namespace pellomir {
namespace {

TEST(ShowControlCharacters, ControlsBecomeVisibleAndTheRestStays)
{
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"bg,100,4800,1920", "bg,100,4800,1920"},
        {"村人\tこんにちは", "村人\tこんにちは"},                       // tab is blank space, kept
        {std::string("a\0b", 3), "a\u2400b"},
        {"\x1B]0;owned\x07", "\u241B]0;owned\u2407"},                   // retitles a terminal window
        {"\x1B[2J\x1B[H", "\u241B[2J\u241B[H"},                         // clears the screen
        {"over\rwritten\n", "over\u240Dwritten\u240A"},
        {"\x1F\x20\x7E\x7F", "\u241F ~\u2421"},
        {"\xC2\x9B" "2J \xC2\x85 \xC2\x80", "<U+009B>2J <U+0085> <U+0080>"},  // C1: CSI, NEL
        {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},                       // U+00A0 and é are text
        {"\x9B" "2J", "\uFFFD2J"},                                      // CSI to an 8-bit terminal
        {"\x82\xA0 \xE6\x9D", "\uFFFD\uFFFD \uFFFD"},                   // Shift-JIS bytes, a cut character
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowControlCharacters(c.text), c.shown) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace pellomir
