// What every subcommand shares: its options read the same way (GNU style), its help and version,
// the application it needs, and one guard that turns whatever ends it into a message and an exit
// status (0 done, 1 failed, 2 usage error). Nothing here needs a display.
//
//   pellomir render --out=x.png --bg bg,100,0,0 -- -odd-name   options and operands in any order
//   --name VALUE | --name=VALUE      an option with a value (the next argument, even one with '-')
//   --flag                           an option without one
//   -h, --help / -v, --version       in every command
//   --                               the rest are operands; "-" alone is an operand
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/ScriptReader.h"

namespace pellomir {

// A mistake in the arguments: reported as "pellomir COMMAND: message" with a hint to --help, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard output that could not take what was written: reported as "pellomir COMMAND: cannot
// write to standard output: REASON", exit 1, once.
class OutputFailed : public std::runtime_error {
public:
    explicit OutputFailed(const std::string& reason) : std::runtime_error(reason) {}
};

// Raises OutputFailed when `out` has failed, with the system's reason of the write that failed:
// the caller sets errno to 0 before writing and calls this at once, before anything else can
// change it.
void ThrowWhenOutputFailed(const std::ostream& out);

struct OptionSyntax {
    std::string_view name;   // without the dashes: "game-dir"
    std::string_view value;  // the value's name in the help ("DIR"); empty for a flag
    std::string_view help;
};

// --game-dir, as every command that reads the game takes it.
inline constexpr OptionSyntax kGameDirOption{"game-dir", "DIR",
                                           "the game folder (else $PELLOMIR_GAME_DIR, else the Wine registry's)"};

// What a command needs besides its arguments. Drawing text needs a QGuiApplication, which here is
// always on the offscreen platform, so no command but the window ever connects to a display.
enum class Application { None, Offscreen };

struct CommandSyntax {
    std::string_view name;                 // "render"; empty for the window
    std::span<const OptionSyntax> options;   // besides --help and --version
    std::span<const std::string_view> operands;  // their names, in order ("SCRIPT"); each required
    Application application = Application::None;
    // Options of the window's toolkit ("-style fusion", "-platform xcb"), one dash, handed on as
    // given; no subcommand takes them.
    std::span<const OptionSyntax> toolkitOptions{};
};

class Arguments {
public:
    std::vector<std::string> operands;

    bool Has(std::string_view option) const;
    // The option's value, the last one given when it was given more than once.
    std::optional<std::string> Value(std::string_view option) const;
    // The value of an option the command cannot do without: "--out is required" when left out,
    // and an empty value names nothing either.
    std::string Required(std::string_view option) const;
    // An optional value that must not be empty when given.
    std::optional<std::string> NotEmpty(std::string_view option) const;

    struct Given {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Given> given;
    std::vector<std::string> toolkit;  // the toolkit's options with their values, as given
    bool help = false;
    bool version = false;
};

// A script's --encoding, for the commands that read scripts: sjis or utf8, detected when left out.
inline constexpr OptionSyntax kEncodingOption{"encoding", "sjis|utf8",
                                              "the script's encoding (also shift_jis, cp932, utf-8; detected when left out)"};
// The encoding --encoding names (Detect when left out): sjis, shift_jis, shift-jis, cp932 or
// utf8, utf-8, in any letter case; raises UsageError for another value.
ScriptEncoding EncodingArgument(const Arguments& arguments);

// Reads `args` (the arguments after the program and the command's name) as `syntax` says. Raises
// UsageError. A help or version request anywhere wins over every other mistake.
Arguments ParseArguments(const CommandSyntax& syntax, std::span<char* const> args);

// "pellomir" or "pellomir render", as messages name the command.
std::string CommandName(std::string_view command);

// Prints a usage error on stderr, returns 2.
int ReportUsageError(std::string_view command, const std::string& message);

// Writes `text` to stdout and flushes it; 1 with the system's reason on stderr when that fails
// (a full disk, a closed pipe), else 0.
int PrintToStdout(std::string_view command, const std::string& text);

// Runs `body` and reports how it ended: what it returns, or 1 with its message on stderr for any
// exception (2 for a UsageError). Output that stdout could not take makes it 1 too.
int Guarded(std::string_view command, const std::function<int()>& body);

// A subcommand from its arguments to its exit status: argv[0] is the program, argv[1] the
// command. Help and version are printed without an application; otherwise the application is set
// up as the syntax asks, and `body` runs guarded.
int RunSubcommand(int argc, char** argv, const CommandSyntax& syntax,
                  const std::function<int(const Arguments&)>& body);

// The usage and help texts, kept with the table of subcommands (CommandLine.cpp).
std::string GeneralHelp();
std::string CommandHelp(const CommandSyntax& syntax);
std::string VersionText();

}  // namespace pellomir
