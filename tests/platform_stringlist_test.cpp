// String lists: name=value access on Shift-JIS lines, lookups, the index error and text splitting.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/StringList.h"

namespace pellomir {
namespace {

// Adds each line in order, so a line's index in a test is its position in the initializer list.
StringList Lines(std::initializer_list<const char*> lines)
{
    StringList list;
    for (const char* line : lines) list.Add(line);
    return list;
}

// Reads the list back through Strings, the index-checked accessor, so a test compares content and
// order in one check.
std::vector<std::string> All(const StringList& list)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    return lines;
}

TEST(StringList, NamesAndValuesSplitAtTheFirstEquals)
{
    const StringList list = Lines({"1=1134,0,\x83\x4C\x83\x8B", "no equals", "=only value", "a=b=c", "x=", ""});
    struct Case { int32_t index; const char* name; const char* value; };
    const Case cases[] = {
        {0, "1", "1134,0,\x83\x4C\x83\x8B"},
        {1, "", ""},
        {2, "", "only value"},
        {3, "a", "b=c"},
        {4, "x", ""},
        {5, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.Names(c.index), c.name) << c.index;
        EXPECT_EQ(list.ValueFromIndex(c.index), c.value) << c.index;
    }
}

TEST(StringList, IndexOutsideTheListNamesTheIndex)
{
    const StringList list = Lines({"1134", "3"});
    struct Case { int32_t index; const char* message; };
    const Case cases[] = {
        {2, "リストのインデックスが範囲を超えています (2)"},
        {-1, "リストのインデックスが範囲を超えています (-1)"},
        {INT32_MIN, "リストのインデックスが範囲を超えています (-2147483648)"},
    };
    // Every bad index is tried on all three indexed accessors. Each call must throw Error with the
    // index printed as given, INT32_MIN in full. ADD_FAILURE runs only if the call returned.
    for (const Case& c : cases) {
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) list.Strings(c.index);
                if (op == 1) list.Names(c.index);
                if (op == 2) list.ValueFromIndex(c.index);
                ADD_FAILURE() << c.index << " op " << op;
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // An empty list has no valid index, so even 0 throws.
    EXPECT_THROW(StringList().Strings(0), Error);
}

TEST(StringList, LookupByNameFirstFromTheTop)
{
    const StringList list = Lines({
        "Bob",              // no "=": never matches "Bob"
        "10=first",
        "bob=lower",
        "BOB=upper",
        "10=second",
        "\x83\x41=katakana a",  // "ア": trail byte 0x41 looks like 'A'
        "=empty name",
    });
    struct Case { const char* name; int32_t index; const char* value; };
    // Names are matched without ASCII case: "BOB" finds the earlier "bob=lower" at 2. The first
    // line from the top wins, so "10" gives 1, not 4. Whole names are compared, so "1" and "10 "
    // find nothing. Values gives "" whenever IndexOfName gives -1.
    const Case cases[] = {
        {"10", 1, "first"},
        {"Bob", 2, "lower"},
        {"BOB", 2, "lower"},
        {"\x83\x41", 5, "katakana a"},
        {"\x83\x61", -1, ""},   // "ヂ" is a different character, not a case variant
        {"", 6, "empty name"},
        {"1", -1, ""},
        {"10 ", -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;
        EXPECT_EQ(list.Values(c.name), c.value) << c.name;
    }
}

TEST(StringList, IndexOfComparesWholeLines)
{
    const StringList list = Lines({"0382.dtx.zip", "0382.DTX.ZIP", "\x83\x41.dtx.zip", "a=b"});
    struct Case { const char* text; int32_t index; };
    const Case cases[] = {
        {"0382.Dtx.Zip", 0},
        {"\x83\x41.DTX.zip", 2},
        {"\x83\x61.dtx.zip", -1},
        {"a=B", 3},
        {"a", -1},
        {"0382.dtx", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(list.IndexOf(c.text), c.index) << c.text;
}

TEST(StringList, AddKeepsOrderAndDuplicatesClearEmpties)
{
    StringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("b"), 2);
    EXPECT_EQ(All(list), (std::vector<std::string>{"b", "a", "b"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // After Clear, a name that was present before is no longer found.
    EXPECT_EQ(list.IndexOfName("b"), -1);
}

TEST(StringList, SetTextSplitsAtEveryLineEnd)
{
    struct Case { std::string text; std::vector<std::string> lines; };
    // CR, LF and CR LF each end one line, and a final line end adds no empty line. The text ends
    // at the first NUL byte, so a NUL as the first byte leaves no lines at all.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"\n\n", {"", ""}},
        {"a\n\r", {"a", ""}},             // LF then a lone CR: two line ends
        {" a = b \r\n", {" a = b "}},     // nothing trimmed
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {std::string("\0a", 2), {}},
    };
    for (const Case& c : cases) {
        StringList list;
        // The list already holds "old", so each case also checks that SetText replaces the content
        // rather than appending to it.
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(All(list), c.lines) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace pellomir
