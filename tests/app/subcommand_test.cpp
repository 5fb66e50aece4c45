// Reading a command's arguments: GNU-style options and operands in any order, the toolkit's own
// options handed on, and every mistake named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/Subcommand.h"

namespace pellomir {
namespace {

// --out and --game-dir take a value named FILE or DIR, while --verbose has an empty value name and
// so is a flag: "--verbose=yes" is refused.
constexpr OptionSyntax kOptions[] = {{"out", "FILE", ""}, {"game-dir", "DIR", ""}, {"verbose", "", ""}};
constexpr std::string_view kOperands[] = {"SCRIPT"};
// Toolkit options are written with one dash. Only kWindow lists them, which is why "-style" is an
// unknown option for kCommand.
constexpr OptionSyntax kToolkit[] = {{"style", "STYLE", ""}, {"reverse", "", ""}};
constexpr CommandSyntax kCommand{"storyboard", kOptions, kOperands};
// kWindow has no name and no operands, so a stray word such as "rendr" is reported as an unknown
// command rather than an unexpected argument.
constexpr CommandSyntax kWindow{"", kOptions, {}, Application::None, kToolkit};

struct Parsed {
    std::string error;  // the UsageError's message; empty when the arguments were read
    Arguments arguments;
};

// args is taken by value so its strings outlive the argv pointers made from them. A UsageError
// leaves arguments default-constructed and keeps only its message.
Parsed Parse(const CommandSyntax& syntax, std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    Parsed parsed;
    try {
        parsed.arguments = ParseArguments(syntax, argv);
    } catch (const UsageError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

TEST(ParseArguments, OptionsAndOperands)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> operands;
        std::string out;  // --out's value
    };
    const Case cases[] = {
        {{"s.txt", "--out", "dir"}, {"s.txt"}, "dir"},
        {{"--out", "dir", "s.txt"}, {"s.txt"}, "dir"},
        {{"--out=dir", "s.txt"}, {"s.txt"}, "dir"},
        {{"--out=", "s.txt"}, {"s.txt"}, ""},
        {{"--out=a=b", "s.txt"}, {"s.txt"}, "a=b"},
        {{"--out", "--verbose", "s.txt"}, {"s.txt"}, "--verbose"},  // a value may start with '-'
        {{"--out", "a", "--out", "b", "s.txt"}, {"s.txt"}, "b"},    // the last one counts
        {{"--out", "dir", "--", "--s.txt"}, {"--s.txt"}, "dir"},
        {{"-", "--out", "dir"}, {"-"}, "dir"},                      // standard input
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(kCommand, c.args);
        // ASSERT ends the whole test at the first failing case, since later checks on arguments
        // would be meaningless. c.args[0] names the case.
        ASSERT_EQ(parsed.error, "") << c.args[0];
        EXPECT_EQ(parsed.arguments.operands, c.operands) << c.args[0];
        // value_or("(none)") tells an absent --out apart from a present but empty one: "--out="
        // must give "" and not "(none)".
        EXPECT_EQ(parsed.arguments.Value("out").value_or("(none)"), c.out) << c.args[0];
        // No case passes --verbose as a flag, so it must be unset. The check is waived only where
        // "--verbose" was consumed as --out's value.
        EXPECT_FALSE(parsed.arguments.Has("verbose") && c.out != "--verbose") << c.args[0];
    }
}

TEST(ParseArguments, Mistakes)
{
    struct Case {
        // A reference is enough here because every case names one of the namespace-level syntaxes,
        // which outlive the array.
        const CommandSyntax& syntax;
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {kCommand, {"s.txt", "--bogus"}, "unknown option '--bogus'"},
        {kCommand, {"s.txt", "--bogus=1"}, "unknown option '--bogus'"},
        {kCommand, {"s.txt", "-o"}, "unknown option '-o'"},
        {kCommand, {"s.txt", "-style", "x"}, "unknown option '-style'"},  // only the window hands them on
        {kCommand, {"s.txt", "--out"}, "--out needs a value (FILE)"},
        {kCommand, {"s.txt", "--verbose=yes"}, "--verbose takes no value"},
        {kCommand, {"--bogus", "--out"}, "unknown option '--bogus'"},  // the first mistake
        {kCommand, {}, "give one SCRIPT"},
        {kCommand, {"a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
        {kWindow, {"rendr"}, "unknown command 'rendr'"},
        {kWindow, {"-style"}, "-style needs a value (STYLE)"},
    };
    // The argument count is streamed instead of args[0], because the "give one SCRIPT" case has no
    // arguments.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.syntax, c.args).error, c.error) << c.args.size();
}

TEST(ParseArguments, HelpAndVersionWinOverMistakes)
{
    // -h is taken before anything is reported, even after an unknown option or with too many
    // operands.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h", "--bogus"}, {"--bogus", "-h"}, {"a", "b", "-h"}}) {
        const Parsed parsed = Parse(kCommand, args);
        EXPECT_EQ(parsed.error, "") << args.front();
        EXPECT_TRUE(parsed.arguments.help) << args.front();
    }
    // "--out --help" gives --out the value "--help", as it would give it "-x".
    EXPECT_EQ(Parse(kCommand, {"--out", "--help", "s"}).arguments.Value("out"), "--help");
    // -v likewise wins over the unknown option that comes before it.
    const Parsed version = Parse(kCommand, {"--bogus", "-v"});
    EXPECT_EQ(version.error, "");
    EXPECT_TRUE(version.arguments.version);
    // After "--" they are operands like any other.
    EXPECT_EQ(Parse(kCommand, {"--", "--help"}).arguments.operands, std::vector<std::string>{"--help"});
}

TEST(ParseArguments, TheWindowHandsTheToolkitItsOptions)
{
    // Toolkit options are collected in order, in both the separated form and the "=" form, while
    // --game-dir between them is still read as the command's own.
    const Parsed parsed = Parse(kWindow, {"-style", "fusion", "--game-dir", "g", "-reverse", "-style=windows"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.arguments.toolkit, (std::vector<std::string>{"-style", "fusion", "-reverse", "-style=windows"}));
    EXPECT_EQ(parsed.arguments.Value("game-dir"), "g");
}

TEST(ParseArguments, RequiredAndNotEmpty)
{
    // --out is present but empty, and --game-dir is present with a value.
    const Arguments arguments = Parse(kCommand, {"s", "--out", "", "--game-dir", "g"}).arguments;
    // Runs body and returns the message of the UsageError it throws, or "" if nothing was thrown.
    const auto errorOf = [](auto body) -> std::string {
        try {
            body();
        } catch (const UsageError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(errorOf([&] { arguments.Required("out"); }), "--out must not be empty");
    EXPECT_EQ(errorOf([&] { arguments.NotEmpty("out"); }), "--out must not be empty");
    EXPECT_EQ(errorOf([&] { Arguments{}.Required("out"); }), "--out is required");
    EXPECT_EQ(arguments.Required("game-dir"), "g");
    // NotEmpty rejects only an empty value that is present. An absent option gives nullopt,
    // whereas Required throws "is required" for it.
    EXPECT_EQ(Arguments{}.NotEmpty("out"), std::nullopt);
}

}  // namespace
}  // namespace pellomir
