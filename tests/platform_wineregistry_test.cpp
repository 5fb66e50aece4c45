// The key tree of a Wine system.reg: escapes, the enumeration order, keys made by their
// subkeys' lines, lookups without regard to case, and files that are damaged or not Wine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/WineRegistry.h"

#include "TempFolder.h"

namespace pellomir {
namespace {

// Every body given to Parse is prefixed with this line. The header cases show that a file without
// exactly this first line yields no keys.
const std::string Header = "WINE REGISTRY Version 2\n";
const std::string Fixture = PELLOMIR_TEST_DATA "wine/system.reg";

// Lets cases list only their key and value lines, with FromBytes reading the whole content from
// memory.
WineRegistry Parse(const std::string& body)
{
    return WineRegistry::FromBytes(Header + body);
}

// Binary mode keeps CR LF and every byte value as stored, so FromBytes sees what FromFile reads.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every key as its path from the root, in enumeration order, parents before their subkeys.
std::vector<std::string> Paths(const WineRegistry& registry)
{
    std::vector<std::string> paths;
    // Depth-first walk with an explicit stack, starting at Root. The root has no name and is left
    // out of the list.
    std::vector<std::pair<WineRegistry::KeyId, std::string>> pending = {{WineRegistry::Root, ""}};
    while (!pending.empty()) {
        const auto [key, path] = pending.back();
        pending.pop_back();
        if (key != WineRegistry::Root) paths.push_back(path);
        const std::vector<WineRegistry::KeyId> subkeys = registry.Subkeys(key);
        // Subkeys are pushed in reverse so the first one is popped next. This keeps enumeration
        // order and puts each parent before its subtree: for X with [a, b], b and a are pushed,
        // then a is popped and listed, followed by a's subtree, and only then b.
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
            pending.emplace_back(*it, path.empty() ? registry.Name(*it) : path + "\\" + registry.Name(*it));
    }
    return paths;
}

std::vector<std::string> SubkeyNames(const WineRegistry& registry, std::string_view path)
{
    std::vector<std::string> names;
    // A path Find does not resolve gives an empty vector.
    if (const auto key = registry.Find(path))
        for (const WineRegistry::KeyId subkey : registry.Subkeys(*key)) names.push_back(registry.Name(subkey));
    return names;
}

// The names met following the first subkey from `path` down.
std::string FirstSubkeyChain(const WineRegistry& registry, std::string_view path)
{
    std::string chain;
    std::optional<WineRegistry::KeyId> key = registry.Find(path);
    // Each name is followed by a backslash, so the chain C:, Games, Orlavane reads
    // "C:\Games\Orlavane\". The walk stops at the first key without subkeys, and an unknown path
    // gives "".
    while (key) {
        const std::vector<WineRegistry::KeyId> subkeys = registry.Subkeys(*key);
        if (subkeys.empty()) break;
        chain += registry.Name(subkeys.front()) + "\\";
        key = subkeys.front();
    }
    return chain;
}

TEST(WineRegistry, KeyLineEscapes)
{
    struct Case { std::string line; std::vector<std::string> paths; };
    // In the file, "\\" separates names and a backslash before any other character starts an
    // escape. \x takes up to four hex digits and octal up to three, and an unknown escape such as
    // \x before 'g' keeps the character. A line with no unescaped ']', or whose path begins with a
    // separator, makes no key. Paths lists the parents too, so "A" appears whenever a subkey of A
    // is made.
    const Case cases[] = {
        {R"([A\\\[x\]] 1)", {"A", "A\\[x]"}},
        {R"([A\\b\]c])", {"A", "A\\b]c"}},
        {R"([A\\q\"uote\'])", {"A", "A\\q\"uote'"}},
        {R"([A\\\x30b2\x30fc\x30e0])", {"A", "A\\ゲーム"}},
        {R"([A\\ゲーム])", {"A", "A\\ゲーム"}},                     // raw UTF-8
        {R"([A\\\xe9t\xe9])", {"A", "A\\été"}},                     // one to four digits
        {R"([A\\\x00e9a])", {"A", "A\\éa"}},
        {R"([A\\\x41BCDE])", {"A", "A\\\u41BC" "DE"}},              // never more than four
        {R"([A\\\xFFFFFFFFFFFF])", {"A", "A\\\uFFFF" "FFFFFFFF"}},
        {R"([A\\\xg])", {"A", "A\\xg"}},
        {R"([A\\\xd83d\xde00])", {"A", "A\\\U0001F600"}},           // a surrogate pair
        {R"([A\\😀])", {"A", "A\\\U0001F600"}},
        {R"([A\\\xd800])", {"A", "A\\\uFFFD"}},                     // a lone surrogate shows as U+FFFD
        {R"([A\\a\tb\nc\ae\e])", {"A", "A\\a\tb\nc\ae\x1B"}},
        {R"([A\\\101\1012\7z])", {"A", "A\\AA2\az"}},               // octal, up to three digits
        {R"([A\\x\x5cy\134z])", {"A", "A\\x", "A\\x\\y", "A\\x\\y\\z"}},  // an escaped '\' separates too
        {R"([A\\\\\\\\B\\])", {"A", "A\\B"}},                       // runs and a trailing '\'
        {R"([A\\\0])", {"A", std::string("A\\\0", 3)}},
        {R"([A\\\])", {}},                                          // the ']' is escaped: no end
        {R"([A\\B)", {}},
        {R"([\\A])", {}},                                           // a path may not start with '\'
        {R"([\x005cA])", {}},
        {R"([])", {}},                                              // the root itself
    };
    // The newline makes each case end as a line in a file would.
    for (const Case& c : cases) EXPECT_EQ(Paths(Parse(c.line + "\n")), c.paths) << c.line;
}

TEST(WineRegistry, NamesRoundTrip)
{
    // One line makes five nested keys. The loop descends one level at a time and checks that Find
    // on the decoded names returns the same key. This round-trips names holding '[', ']', '"', a
    // space and a full-width letter.
    const WineRegistry registry = Parse(R"([Software\\\[b\]r\"q\"\\\x30b2\x30fc\xe9 \xff41\\x\\y])" "\n");
    std::optional<WineRegistry::KeyId> key = WineRegistry::Root;
    std::string path;
    for (int depth = 0; depth < 5; ++depth) {
        const auto subkeys = registry.Subkeys(*key);
        ASSERT_EQ(subkeys.size(), 1u);
        path += (path.empty() ? "" : "\\") + registry.Name(subkeys[0]);
        key = registry.Find(path);
        ASSERT_EQ(key, subkeys[0]) << path;
    }
    EXPECT_EQ(path, "Software\\[b]r\"q\"\\ゲーé ａ\\x\\y");
}

TEST(WineRegistry, SubkeysInWineOrderWhateverTheFileOrder)
{
    std::string file;
    // Each key line carries a trailing number, a default value line and a blank line. The order
    // compares lowered UTF-16 code units: '[' (0x5B) and '_' (0x5F) sort before 'a' (0x61), and é
    // (0xE9) before U+30B2, which sorts before the full-width ａ (0xFF41) and Ｂ, lowered to 0xFF42.
    for (const char* name : {"b", "A", "_u", "C", R"(\[x\])", "Zeta", "ab", R"(\xff22)", R"(\xff41)",
                             R"(\x30b2\x30fc\x30e0)", R"(\xe9)", "F1", "f0"})
        file += std::string("[Software\\\\Probe\\\\") + name + "] 1\n@=\"\"\n\n";
    const std::vector<std::string> expected = {"[x]", "_u", "A", "ab", "b", "C", "f0", "F1", "Zeta", "é", "ゲーム", "ａ", "Ｂ"};
    EXPECT_EQ(SubkeyNames(Parse(file), "Software\\Probe"), expected);
}

// Names are decoded again from where a line stops repeating the line before it; an escape
// that goes on past that point must not be cut.
TEST(WineRegistry, PathsSharingTheirStartWithTheLineBefore)
{
    const WineRegistry registry = Parse("[A\\\\\\x30]\n[A\\\\\\x30b2]\n[A\\\\\\x30\\\\B]\n[A\\\\\\101]\n"
                                        "[A\\\\\\1012]\n[A\\\\\\1012\\\\\\\\C]\n[A\\\\\\x30\\\\B\\\\\\\\]\n[A]\n");
    EXPECT_EQ(Paths(registry), (std::vector<std::string>{"A", "A\\0", "A\\0\\B", "A\\A", "A\\A2", "A\\A2\\C", "A\\ゲ"}));
}

// Few subkeys are found along a list, more through an index that stays a list while they come
// in order and becomes a hash table when one does not: every way must find every name.
TEST(WineRegistry, SubkeysFoundHoweverManyAndInWhateverOrder)
{
    // The counts run from a few names to thousands, so both the list and the indexed lookups are
    // exercised.
    for (const int count : {3, 8, 9, 100, 3000}) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("Key" + std::to_string(100000 + i));
        // The four orders are sorted, reversed, sorted but for one swap, and shuffled.
        std::vector<std::vector<std::string>> orders = {names, {names.rbegin(), names.rend()}, names, names};
        // For count 9, positions 4 and 8 are swapped: sorted except one name.
        std::swap(orders[2][count / 2], orders[2][count - 1]);  // in order up to one
        // Each position i is swapped with (i * 7919) % n, which scatters the names differently for
        // each count.
        for (size_t i = 0; i < names.size(); ++i) std::swap(orders[3][i], orders[3][(i * 7919) % names.size()]);
        for (const std::vector<std::string>& order : orders) {
            std::string file;
            for (const std::string& name : order) file += "[P\\\\" + name + "]\n";
            // The same keys are named again in lower case, each with an x subkey. Reaching them
            // requires case folding. KeyCount is therefore root plus P plus n names plus n x keys,
            // that is 2 + 2n.
            for (const std::string& name : order) file += "[p\\\\" + LowerAscii(name) + "\\\\x]\n";  // the same keys
            const WineRegistry registry = Parse(file);
            ASSERT_EQ(registry.KeyCount(), 2 + 2 * names.size()) << count << " " << order.front();
            // The names share the "Key" prefix and have equal-length digits, so enumeration is
            // plain sorted order whatever the file order.
            EXPECT_EQ(SubkeyNames(registry, "P"), names);
            for (const std::string& name : names) {
                EXPECT_TRUE(registry.Find("P\\" + LowerAscii(name) + "\\X").has_value()) << name;
                // A name that only starts like an existing one must not be found.
                EXPECT_FALSE(registry.Find("P\\" + name + "0").has_value()) << name;
            }
        }
    }
}

TEST(WineRegistry, EveryLeadingPartOfAPathIsAKey)
{
    // Only the deepest keys are written. Software, A and B exist because a path names them.
    const WineRegistry registry = Parse("[Software\\\\A\\\\B\\\\C] 1\n[Software\\\\D] 1\n");
    EXPECT_EQ(Paths(registry), (std::vector<std::string>{"Software", "Software\\A", "Software\\A\\B",
                                                         "Software\\A\\B\\C", "Software\\D"}));
    EXPECT_TRUE(registry.Find("Software\\A\\B").has_value());
    EXPECT_EQ(registry.Find(""), WineRegistry::Root);
    EXPECT_FALSE(registry.Find("Software\\B").has_value());
}

TEST(WineRegistry, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    // Each name is spelled again in other cases and with escapes. The first spelling met is kept,
    // and later lines reach the same key.
    const WineRegistry registry = Parse("[Software\\\\Zephtor] 1\n"
                                        "[SOFTWARE\\\\ZEPHTOR\\\\x] 1\n"
                                        "[software\\\\\\xe9t\\xe9] 1\n"
                                        "[SoftWare\\\\\\xc9T\\xc9\\\\y] 1\n"
                                        "[Software\\\\\\xff22] 1\n");
    EXPECT_EQ(Paths(registry), (std::vector<std::string>{"Software", "Software\\Zephtor", "Software\\Zephtor\\x",
                                                         "Software\\été", "Software\\été\\y", "Software\\Ｂ"}));
    EXPECT_EQ(registry.Find("sOfTwArE\\zephtor\\X"), registry.Find("Software\\Zephtor\\x"));
    // Find skips empty names from leading, doubled and trailing separators, and folds É to é
    // beyond ASCII.
    EXPECT_TRUE(registry.Find("\\Software\\\\ÉTÉ\\Y\\").has_value());  // empty names are skipped
    EXPECT_TRUE(registry.Find("software\\ｂ").has_value());
    // Full-width Ｂ lowers to full-width ｂ, never to ASCII b.
    EXPECT_FALSE(registry.Find("software\\b").has_value());
    EXPECT_FALSE(registry.Find("Software\\\xFF").has_value());         // malformed UTF-8
}

TEST(WineRegistry, OnlyKeyLinesMakeKeys)
{
    struct Case { const char* name; std::string body; std::vector<std::string> paths; };
    // A key starts only with '[' at the start of a line, after optional blanks. A value line
    // ending in '\', optionally followed by blanks or CR, continues onto the next line, so a "[B]"
    // there is data. Lines starting with '#' or ';', and key lines, do not continue. A continued
    // line ends the run unless it ends in '\' itself. A NUL inside the brackets makes no key.
    const Case cases[] = {
        {"values and options",
         ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n[A] 1\n#time=1dd8\n"
         "@=\"[B]\"\n\"[C]\"=\"[D]\"\n\"x\"=dword:00000001\n#link\n[E]\n",
         {"A", "E"}},
        {"a hex value's lines go on after '\\'",
         "[A] 1\n\"Blob\"=hex:00,01,\\\n  02,03,\\\n[B]\n  04\n[C]\n", {"A", "C"}},
        {"spaces after the '\\'", "[A]\n@=hex:00,\\ \t\r\n[B]\n[C]\n", {"A", "C"}},
        {"a default value goes on too", "[A]\n@=hex:00,\\\n[B]\n[C]\n", {"A", "C"}},
        {"only value lines go on", "[A]\n#time=1\\\n[B]\n;\\\n[C]\n[D]\\\n[E]\n", {"A", "B", "C", "D", "E"}},
        {"a line that went on ends it", "[A]\n\"v\"=hex:00,\\\n01\n[B]\n", {"A", "B"}},
        {"blanks before the bracket", "  \t[A]\n\r[B]\n", {"A", "B"}},
        {"CR LF lines", "[A] 1\r\n\"x\"=hex:00,\\\r\n[B]\r\n[C]\r\n", {"A", "C"}},
        {"no newline at the end", "[A]\n[B]", {"A", "B"}},
        {"a bracket inside a line", "x[A]\n\"v\"=\"a\n[B]\n", {"B"}},
        {"a NUL byte in the path", std::string("[A\0B]\n[C\\\\D]\0\n", 14), {"C", "C\\D"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Paths(Parse(c.body)), c.paths) << c.name;
}

TEST(WineRegistry, HeaderAndArchitecture)
{
    using Arch = WineRegistry::Arch;
    struct Case { std::string file; bool read; Arch arch; };
    // The first line must be exactly the version 2 header; a BOM, version 1 or a truncated header
    // rejects the file. "#arch" lines before the first key set the architecture, trimmed of
    // blanks. A repeat of the same value is accepted, while a conflicting or unknown value rejects
    // the whole file. Lines after a key, or inside a continued value, are not read for it.
    const Case cases[] = {
        {"WINE REGISTRY Version 2\n[A]\n", true, Arch::Unknown},
        {"WINE REGISTRY Version 2\r\n#arch=win32\r\n[A]\r\n", true, Arch::Win32},
        {"WINE REGISTRY Version 2\n#arch=win64\n#arch=win64\n[A]\n#arch=win32\n", true, Arch::Win64},
        {"WINE REGISTRY Version 2\n  #arch=win64  \n[A]\n", true, Arch::Win64},
        {"WINE REGISTRY Version 2\n\"v\"=hex:00,\\\n#arch=win64\n[A]\n", true, Arch::Unknown},  // a value's line
        {"WINE REGISTRY Version 2\n#arch=arm\n[A]\n", false, Arch::Unknown},
        {"WINE REGISTRY Version 2\n#arch=win32\n#arch=win64\n[A]\n", false, Arch::Unknown},
        {"WINE REGISTRY Version 1\n[A]\n", false, Arch::Unknown},
        {"REGEDIT4\n[A]\n", false, Arch::Unknown},
        {"\xEF\xBB\xBFWINE REGISTRY Version 2\n[A]\n", false, Arch::Unknown},
        {"WINE REGISTRY", false, Arch::Unknown},
        {"", false, Arch::Unknown},
    };
    for (const Case& c : cases) {
        const WineRegistry registry = WineRegistry::FromBytes(c.file);
        EXPECT_EQ(registry.Find("A").has_value(), c.read) << c.file;
        EXPECT_EQ(registry.Architecture(), c.arch) << c.file;
    }
}

TEST(WineRegistry, LimitsOfNameLengthAndDepth)
{
    // A name of exactly MaxNameLength units is kept. One unit more drops that key and everything
    // below it, while A stays.
    const std::string longest(WineRegistry::MaxNameLength, 'n');
    EXPECT_EQ(Paths(Parse("[A\\\\" + longest + "\\\\B]\n")), (std::vector<std::string>{"A", "A\\" + longest, "A\\" + longest + "\\B"}));
    EXPECT_EQ(Paths(Parse("[A\\\\" + longest + "n\\\\B]\n")), std::vector<std::string>{"A"});
    // Two code units for one character count as two.
    EXPECT_EQ(Paths(Parse("[A\\\\" + longest.substr(1) + "😀]\n")), std::vector<std::string>{"A"});

    // 600 nested levels exceed MaxKeyDepth, so only that many levels become keys. KeyCount is the
    // root plus MaxKeyDepth, and the chain is "k\" MaxKeyDepth times, two bytes each.
    std::string deep = "[k";
    for (int level = 1; level < 600; ++level) deep += "\\\\k";
    const WineRegistry registry = Parse(deep + "]\n");
    EXPECT_EQ(registry.KeyCount(), 1 + WineRegistry::MaxKeyDepth);
    EXPECT_EQ(FirstSubkeyChain(registry, "").size(), 2 * WineRegistry::MaxKeyDepth);
}

TEST(WineRegistry, TruncatedFilesInventNoKeys)
{
    const std::string file = Header + "#arch=win64\n[Software\\\\Zephtor\\\\Orlavane\\\\C:\\\\Games] 1\n"
                             "@=\"default \\\"quoted\\\" \\\\back\"\n\"Blob\"=hex:00,01,\\\n  02\n"
                             "[Software\\\\Zephtor\\\\Orlavane\\\\C:\\\\\\x30b2] 2\n";
    const std::vector<std::string> whole = Paths(WineRegistry::FromBytes(file));
    ASSERT_EQ(whole.size(), 6u);
    // The file is cut at every length from 0 to whole. Any key a cut leaves must be one of the six
    // full keys, so a line cut inside a name or escape never makes a shorter key.
    for (size_t length = 0; length <= file.size(); ++length) {
        for (const std::string& path : Paths(WineRegistry::FromBytes(file.substr(0, length))))
            EXPECT_NE(std::find(whole.begin(), whole.end(), path), whole.end()) << length << ": " << path;
    }
}

TEST(WineRegistry, MissingOrUnreadableFileHasNoKeys)
{
    testing::TempFolder temp("pellomir_winereg");
    // A missing file and a folder both give a registry holding only the root.
    for (const std::string& path : {temp.Path() + "missing.reg", temp.Path()}) {
        const WineRegistry registry = WineRegistry::FromFile(path);
        EXPECT_EQ(registry.KeyCount(), 1u) << path;
        EXPECT_TRUE(registry.Subkeys(WineRegistry::Root).empty());
    }
}

// A file of several pieces of the size a file is read in: a line longer than a piece, and key
// lines and values that go on over the places where pieces meet.
TEST(WineRegistry, FileReadInPiecesEqualsBytesReadAtOnce)
{
    std::string file = Header + "#arch=win32\n";
    // A value of 3 << 20 bytes is longer than one piece. The loop then adds keys until the file
    // passes 6 << 20 bytes.
    file += "\"v\"=\"" + std::string(3 << 20, '[') + "\"\n";  // longer than a piece
    for (int i = 0; file.size() < (6u << 20); ++i) {
        file += "[Software\\\\Gen\\\\Key" + std::to_string(i % 997) + "\\\\Sub" + std::to_string(i) + "] 1\n";
        // Each hex value continues onto a line starting, after 0 to 6 spaces, with
        // "[Software\\No]". Because that line is a continuation it must never make a key, as
        // checked at the end. Line lengths vary with i, so piece boundaries land at many points
        // within lines.
        file += "\"Blob\"=hex:" + std::string(i % 61, '0') + ",\\\n" + std::string(i % 7, ' ') + "[Software\\\\No]\\\n  00\n";
        // Every 50th round adds a ';' comment line of up to 4098 bytes.
        if (i % 50 == 0) file += std::string(i % 4099, ';') + "\n";
    }
    testing::TempFolder temp("pellomir_winereg");
    const std::string path = temp.Path() + "system.reg";
    std::ofstream(path, std::ios::binary) << file;

    const WineRegistry fromFile = WineRegistry::FromFile(path);
    const WineRegistry fromBytes = WineRegistry::FromBytes(file);
    EXPECT_EQ(fromFile.Architecture(), WineRegistry::Arch::Win32);
    EXPECT_GT(fromFile.KeyCount(), 5000u);
    EXPECT_EQ(Paths(fromFile), Paths(fromBytes));
    EXPECT_FALSE(fromFile.Find("Software\\No").has_value());
}

// Wine's own file read through pieces of a few bytes: lines, escapes and values that go on
// over several lines all meet the places where pieces end.
TEST(WineRegistry, SmallPiecesGiveTheSameKeys)
{
    const std::string file = ReadFile(Fixture);
    const std::vector<std::string> whole = Paths(WineRegistry::FromBytes(file));
    // Pieces as small as 2 bytes split every escape and every CR LF.
    for (const size_t pieceSize : {2, 7, 100, 4096}) {
        MemoryStream stream;
        stream.Write(file.data(), file.size());
        // The position is set back to 0 after the write, so the parse starts at the header.
        stream.SetPosition(0);
        const WineRegistry registry = WineRegistry::FromStream(stream, pieceSize);
        EXPECT_EQ(registry.Architecture(), WineRegistry::Arch::Win64) << pieceSize;
        EXPECT_EQ(Paths(registry), whole) << pieceSize;
    }
}

TEST(WineRegistry, WineWrittenFixture)
{
    const WineRegistry registry = WineRegistry::FromFile(Fixture);
    EXPECT_EQ(registry.Architecture(), WineRegistry::Arch::Win64);
    EXPECT_EQ(FirstSubkeyChain(registry, "Software\\Zephtor\\Orlavane"), "C:\\Games\\Orlavane\\");
    EXPECT_EQ(FirstSubkeyChain(registry, "Software\\Wow6432Node\\Zephtor\\Orlavane"), "C:\\ゲーム\\オルラヴェイン\\");
    // "Games" sorts first because, once lowered, it is a prefix of "games_old".
    EXPECT_EQ(SubkeyNames(registry, "Software\\Zephtor\\Orlavane\\C:"), (std::vector<std::string>{"Games", "GAMES_OLD"}));
    EXPECT_EQ(SubkeyNames(registry, "Software\\Zephtor\\SortProbe"),
              (std::vector<std::string>{"[x]", "_u", "A", "ab", "b", "C", "f0", "F1", "Zeta", "é", "ゲーム", "ａ", "Ｂ"}));
    // Keys of Wine's own: one with only subkeys, and one whose name has spaces and a '*'.
    EXPECT_TRUE(registry.Find("software\\classes\\*\\shellex\\ContextMenuHandlers").has_value());
    EXPECT_TRUE(registry.Find("Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT").has_value());

    const WineRegistry fromBytes = WineRegistry::FromBytes(ReadFile(Fixture));
    EXPECT_EQ(fromBytes.KeyCount(), registry.KeyCount());
    EXPECT_EQ(Paths(fromBytes), Paths(registry));
}

// Only the game's key is wanted of a prefix's registry: the other key lines are passed over
// undecoded, and what is asked of the wanted keys, their parents and their subkeys comes out as
// from the whole file, however the lines spell their names.
TEST(WineRegistry, KeptKeysAnswerAsTheWholeFile)
{
    // Only key lines under these paths are kept; all others are passed over.
    const std::vector<std::string> kept = {"Software\\Zephtor\\Orlavane", "Software\\Wow6432Node\\Zephtor\\Orlavane"};
    const std::vector<std::string> asked = {"Software", "Software\\Wow6432Node", "Software\\Zephtor",
                                            "Software\\Wow6432Node\\Zephtor", kept[0], kept[1]};
    // The keys below `path`, as paths.
    const auto subtree = [](const WineRegistry& registry, const std::string& path) {
        std::vector<std::string> paths;
        std::vector<std::pair<WineRegistry::KeyId, std::string>> pending;
        if (const auto key = registry.Find(path)) pending.emplace_back(*key, path);
        while (!pending.empty()) {
            const auto [key, at] = pending.back();
            pending.pop_back();
            paths.push_back(at);
            for (const WineRegistry::KeyId subkey : registry.Subkeys(key)) pending.emplace_back(subkey, at + "\\" + registry.Name(subkey));
        }
        return paths;
    };
    // Unkept key lines, placed before or after the game's lines to show they are skipped wherever
    // they fall.
    const std::string others = "[Software\\\\Classes\\\\Foo] 1\n[System\\\\Select] 1\n[Software\\\\Wow6432Node\\\\Vendor\\\\P] 1\n";
    const struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"the game's key in other letter cases", others + "[software\\\\ZEPHTOR\\\\orlavane\\\\C:\\\\Games] 1\n"},
        {"a name written with escapes", others + "[Soft\\x77are\\\\Zephtor\\\\Orlavane\\\\D:\\\\x] 1\n"},
        {"two separators in a row", "[Software\\\\\\\\Zephtor\\\\Orlavane\\\\E:] 1\n" + others},
        {"a name outside ASCII", "[Software\\\\Zéphtor\\\\Orlavane\\\\F:] 1\n[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\\\x30b2] 1\n"},
        {"names that only start like the key's", others + "[Software\\\\Zephtor\\\\Orlavan] 1\n[Software\\\\Zephtor\\\\OrlavaneX\\\\Q] 1\n"},
        {"only a parent of the key", "[Software\\\\Zephtor] 1\n" + others},
        {"no key of the game", others},
        {"a path starting with a separator", "[\\\\Software\\\\Zephtor\\\\Orlavane\\\\G:] 1\n" + others},
        {"the key in both branches, out of order",
         "[Software\\\\Zephtor\\\\Orlavane\\\\C:\\\\B] 1\n" + others + "[Software\\\\Zephtor\\\\Orlavane\\\\C:\\\\A] 1\n"
             "[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\C:\\\\Z] 1\n"},
        {"Wine's own file", ReadFile(Fixture).substr(Header.size())},
    };
    for (const Case& c : cases) {
        const WineRegistry whole = Parse(c.body);
        // For each asked path, part must agree with the full parse on whether the key exists. For
        // the kept paths it must also agree on the whole subtree and the first-subkey chain.
        const WineRegistry part = WineRegistry::FromBytes(Header + c.body, kept);
        for (const std::string& path : asked) {
            EXPECT_EQ(part.Find(path).has_value(), whole.Find(path).has_value()) << c.name << ": " << path;
            if (std::find(kept.begin(), kept.end(), path) != kept.end()) {
                EXPECT_EQ(subtree(part, path), subtree(whole, path)) << c.name << ": " << path;
                EXPECT_EQ(FirstSubkeyChain(part, path), FirstSubkeyChain(whole, path)) << c.name << ": " << path;
            }
        }
        // part may hold fewer keys than the full parse, but it has keys beyond the root exactly
        // when the full parse does.
        EXPECT_EQ(part.KeyCount() > 1, whole.KeyCount() > 1) << c.name;
        EXPECT_LE(part.KeyCount(), whole.KeyCount()) << c.name;
    }

    // What is passed over is not kept: of Wine's file with its thousands of keys, a handful.
    const WineRegistry part = WineRegistry::FromFile(Fixture, kept);
    // The bound shows that keys outside the kept paths are not stored.
    EXPECT_LT(part.KeyCount(), 40u);
    EXPECT_GT(WineRegistry::FromFile(Fixture).KeyCount(), 9000u);
    EXPECT_EQ(FirstSubkeyChain(part, kept[1]), "C:\\ゲーム\\オルラヴェイン\\");
}

}  // namespace
}  // namespace pellomir
