// Text-to-integer conversion: accepted forms, the signed 32-bit range and the strict message.
#include <gtest/gtest.h>

#include <optional>

#include "platform/Error.h"
#include "platform/StrToInt.h"

namespace pellomir {
namespace {

TEST(StrToInt, Cases)
{
    struct Case { std::string text; std::optional<int32_t> value; };
    // Accepted forms are leading spaces, then one optional sign, then either decimal digits or a
    // hex marker ('$', 'x', 'X', "0x", "0X") followed by at least one hex digit. Any trailing
    // character rejects the text. The sign applies before the range check, so "-0x80000000" gives
    // INT32_MIN.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {" 12", 12},
        {"   -12", -12},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"00000000000000000000000000042", 42},
        {"$1F", 31},
        {"$1f", 31},
        {"x1A", 26},
        {"X1a", 26},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"+0x7FFFFFFF", 2147483647},
        {"-0x80000000", INT32_MIN},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},      // hex follows the same signed range
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"12.d", std::nullopt},
        {"\t12", std::nullopt},           // only spaces lead
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"$-1", std::nullopt},
        {"1A", std::nullopt},
        {"0x1G", std::nullopt},
        {"0b1", std::nullopt},
        {"$0x1", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        // -99 marks an untouched output: when the text is rejected, TryStrToInt must leave value
        // as it was.
        int32_t value = -99;
        EXPECT_EQ(TryStrToInt(c.text, value), c.value.has_value()) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value.value_or(-99)) << "'" << c.text << "'";
        // StrToIntDef returns its default -5 for exactly the texts TryStrToInt rejects, so all
        // three functions accept the same forms.
        EXPECT_EQ(StrToIntDef(c.text, -5), c.value.value_or(-5)) << "'" << c.text << "'";
    }
}

TEST(StrToInt, StrictFormNamesTheText)
{
    // The strict form takes the same syntax: a space, a sign and a '$' marker give -31 for "$1F".
    EXPECT_EQ(StrToInt(" -$1F"), -31);
    struct Case { std::string text; std::string message; };
    // The message quotes the text exactly as passed, with leading spaces and raw bytes kept.
    const Case cases[] = {
        {"12.d", "'12.d' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {" 2147483648", "' 2147483648' is not a valid integer value"},
        {"\x95\x5C", "'\x95\x5C' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        try {
            StrToInt(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace pellomir
