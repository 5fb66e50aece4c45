/*
 * Tests the map number taken from a map file name, the background and dialogue command strings
 * built from their parts, the parsing of those strings back into parts, and the errors that
 * malformed strings raise.
 */
#include <gtest/gtest.h>

#include "app/scene/Commands.h"
#include "platform/Error.h"

namespace pellomir {
namespace {

TEST(BackgroundCommand, MapNumberComesFromTheFirstFourCharacters)
{
    EXPECT_EQ(BackgroundCommand(MapNumberOf("0100.d2m.zip"), 4800, 1920), "bg,100,4800,1920");
    // The extension's case does not matter, and a negative view coordinate is written unchanged.
    EXPECT_EQ(BackgroundCommand(MapNumberOf("0007.D2M.ZIP"), -5, 0), "bg,7,-5,0");
    // A name shorter than four characters is read whole.
    EXPECT_EQ(MapNumberOf("12"), 12);
    try {
        // The first four characters here are "12.d", which is no integer, so the call throws.
        MapNumberOf("12.d2m.zip");
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'12.d' is not a valid integer value");
    }
}

TEST(DialogueCommand, TextIsEncodedAndQuotedOnlyForAsciiSpaces)
{
    // Each case gives the name and text passed in and the command expected for character 2, image
    // 5.
    struct Case {
        const char* name;
        const char* text;
        const char* command;
    } cases[] = {
        {"Guard", "Hi\r\nBye", "2,5,Guard,Hi</n>Bye"},
        {"Guard", "Hi there\r\nBye", "2,5,Guard,\"Hi there</n>Bye\""},
        {"Guard", "Hi\r\nlast line", "2,5,Guard,\"Hi</n>last line\""},
        {"Big Bob, Jr", "a,b", "2,5,Big Bob, Jr,a,b"},          // the name stands as typed
        {"", "", "2,5,,"},                                        // empty name and text
        {"G", "end\r\n", "2,5,G,end</n>"},                        // a final line break
        {"G", "lone\rcr\nlf", "2,5,G,lone\rcr\nlf"},              // only CR LF pairs are breaks
        {"G", "全角\u3000空白\ttab", "2,5,G,全角\u3000空白\ttab"},  // no quoting without an ASCII space
        {"G", "say \"hi\"", "2,5,G,\"say \"hi\"\""},              // inner quotes are not doubled
    };
    // Streaming the text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(DialogueCommand(2, 5, c.name, c.text), c.command) << c.text;
}

TEST(ParseCommands, ReadBackWhatTheEditorWrites)
{
    const BackgroundCommandArgs bg = ParseBackgroundCommand("bg,100,4800,-3");
    EXPECT_EQ(bg.mapNumber, 100);
    EXPECT_EQ(bg.viewX, 4800);
    EXPECT_EQ(bg.viewY, -3);

    // The enclosing quotes are stripped and each "</n>" becomes CR LF again, so rebuilding the
    // command gives back the same string.
    const DialogueCommandArgs quoted = ParseDialogueCommand("2,5,Guard,\"Hi there</n>Bye\"");
    EXPECT_EQ(quoted.charaNumber, 2);
    EXPECT_EQ(quoted.imageNumber, 5);
    EXPECT_EQ(quoted.name, "Guard");
    EXPECT_EQ(quoted.text, "Hi there\r\nBye");
    EXPECT_EQ(DialogueCommand(quoted.charaNumber, quoted.imageNumber, quoted.name, quoted.text),
              "2,5,Guard,\"Hi there</n>Bye\"");

    // Fields after the third are all text, so "a,b" keeps its comma and the empty name stays
    // empty.
    const DialogueCommandArgs plain = ParseDialogueCommand("16,12,,a,b</n>");
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(plain.text, "a,b\r\n");
}

// Whatever the memo holds comes back from its command byte for byte (a name with a comma
// cannot: the command's fields are split at commas).
TEST(ParseCommands, TextsReadBackByteForByte)
{
    // Texts without an ASCII space are written unquoted, so their own quotes must survive parsing
    // untouched.
    const char* texts[] = {"", "Hi", "Hi there\r\nBye", "\"hi\"", "\"a b\"", "\"a b", "a b\"", "\" \"", "\"",
                           "\"\"", "end\r\n", "\r\n\r\n", "x,y,\"z w\"", "全角\u3000空白"};
    for (const char* text : texts) {
        const DialogueCommandArgs back = ParseDialogueCommand(DialogueCommand(16, 7, "Big Bob", text));
        EXPECT_EQ(back.name, "Big Bob") << text;
        EXPECT_EQ(back.text, text);
    }
}

TEST(ParseCommands, MalformedCommandsRaise)
{
    // A background command needs exactly four fields, a lowercase "bg" and numeric coordinates.
    for (const char* command : {"bg,1,2", "BG,1,2,3", "bg,1,2,3,4", "bg,x,2,3"})
        EXPECT_THROW(ParseBackgroundCommand(command), Error) << command;
    // A dialogue command needs a text field and non-empty numeric character and image fields.
    for (const char* command : {"2,5,Guard", "x,5,Guard,Hi", "2,,Guard,Hi"})
        EXPECT_THROW(ParseDialogueCommand(command), Error) << command;
}

}  // namespace
}  // namespace pellomir
