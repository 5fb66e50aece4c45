// Strict UTF-8: what is well-formed, and what a damaged text becomes.
#include <gtest/gtest.h>

#include <string>

#include "platform/Utf8.h"

namespace pellomir {
namespace {

TEST(Utf8, WellFormedTextOnly)
{
    struct Case {
        std::string text;
        bool valid;
        bool validIfCut;
        std::string sanitized;
    } cases[] = {
        {"", true, true, ""},
        {"aé村🙂", true, true, "aé村🙂"},
        {"\xC0\xAF", false, false, "\uFFFD\uFFFD"},            // overlong
        {"\xE0\x80\xAF", false, false, "\uFFFD\uFFFD\uFFFD"},  // overlong
        {"\xED\xA0\x80", false, false, "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xF4\x90\x80\x80", false, false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"a\xE6\x9D", false, true, "a\uFFFD"},                 // cut at the end
        {"\xE6\x9D" "a", false, false, "\uFFFD" "a"},
        {"\x80", false, false, "\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
        EXPECT_EQ(IsValidUtf8(c.text, true), c.validIfCut) << ::testing::PrintToString(c.text);
        EXPECT_EQ(SanitizeUtf8(c.text), c.sanitized) << ::testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace pellomir
