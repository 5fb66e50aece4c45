/*
 * Reads a subcommand's arguments against its CommandSyntax and runs it. RunSubcommand parses the
 * arguments after the command's name with ParseArguments and answers help or version at once.
 * Otherwise it hands the body to Guarded, building an offscreen QGuiApplication first when the
 * syntax asks for one. Guarded turns each way the body can end into an exit status of 0, 1 or 2.
 * On every path but a usage error or OutputFailed it flushes stdout, so output that could not be
 * written turns a 0 into a 1.
 */
#include "app/cli/Subcommand.h"

#include "app/cli/ContactSheet.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/scene/ErrorMessage.h"
#include "platform/FileError.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

namespace {

// A linear search by the exact name without dashes; nullptr means this command does not know the
// option.
const OptionSyntax* FindOption(std::span<const OptionSyntax> options, std::string_view name)
{
    for (const OptionSyntax& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Drawing needs fonts, which need a QGuiApplication; on the offscreen platform, whatever DISPLAY
// or QT_QPA_PLATFORM name. Only the program's name reaches Qt, so no
// argument is taken for one of Qt's own.
class OffscreenApplication {
public:
    // argv_ holds only the program name and a terminating null. Qt keeps references to argc_ and
    // argv_, and both are declared before app_, so they are built before the application and
    // destroyed after it.
    explicit OffscreenApplication(char* program) : argv_{program, nullptr}
    {
        // Set before the QGuiApplication is built, because Qt picks its platform when the
        // application starts; this overrides any value already in the environment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Else the offscreen platform opens the X display named by DISPLAY for OpenGL, which
        // drawing here never uses.
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

private:
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QGuiApplication> app_;
};

// The reason stdout could not take what was written to it, or nothing when it took everything.
std::optional<std::string> StdoutFailure()
{
    // errno is cleared so a value found after the flush belongs to this flush. If the iostream
    // flush leaves errno at 0, the stdio flush's errno is tried; with neither, the generic text is
    // used.
    errno = 0;
    std::cout.flush();
    int error = errno;
    // cout can be good while stdio still holds an error from an earlier write, and ferror catches
    // that case.
    bool failed = !std::cout.good() || std::ferror(stdout);
    if (std::fflush(stdout) != 0) {
        failed = true;
        if (error == 0) error = errno;
    }
    if (!failed) return std::nullopt;
    return error != 0 ? std::string(std::strerror(error)) : std::string("an output error");
}

}  // namespace

bool Arguments::Has(std::string_view option) const
{
    for (const Given& g : given)
        if (g.name == option) return true;
    return false;
}

// Every entry is scanned, so `--out a --out b` gives "b". A flag stores nullopt, so Value on a
// flag that was given still returns nothing; Has is the test for flags.
std::optional<std::string> Arguments::Value(std::string_view option) const
{
    std::optional<std::string> value;
    for (const Given& g : given)
        if (g.name == option) value = g.value;
    return value;
}

std::string Arguments::Required(std::string_view option) const
{
    // Required goes through NotEmpty, so `--out=` raises "must not be empty" rather than "is
    // required".
    std::optional<std::string> value = NotEmpty(option);
    if (!value) throw UsageError("--" + std::string(option) + " is required");
    return *value;
}

std::optional<std::string> Arguments::NotEmpty(std::string_view option) const
{
    std::optional<std::string> value = Value(option);
    if (value && value->empty()) throw UsageError("--" + std::string(option) + " must not be empty");
    return value;
}

Arguments ParseArguments(const CommandSyntax& syntax, std::span<char* const> args)
{
    Arguments result;
    std::optional<std::string> mistake;  // the first one; a help request later on still wins
    const auto note = [&](std::string message) {
        if (!mistake) mistake = std::move(message);
    };
    bool optionsEnded = false;
    // The tests run in order: operands first, so after "--" even "-h" is an operand. Then "--"
    // itself, then help and version, which work whether or not the command lists them.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            result.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            result.help = true;
        } else if (arg == "-v" || arg == "--version") {
            result.version = true;
        } else if (arg.starts_with("--")) {
            const std::string_view body = arg.substr(2);
            const size_t equals = body.find('=');
            // With no '=', equals is npos and the name is the whole body. For example,
            // "--out=x.png" gives the name "out" and the value "x.png".
            const std::string_view name = body.substr(0, equals);
            const OptionSyntax* option = FindOption(syntax.options, name);
            if (option == nullptr) {
                note("unknown option " + Quoted("--" + std::string(name)));
            } else if (option->value.empty()) {
                // A flag written with "=value" is noted as a mistake but still recorded, and
                // parsing goes on.
                if (equals != std::string_view::npos) note("--" + std::string(name) + " takes no value");
                result.given.push_back({std::string(name), std::nullopt});
            } else if (equals != std::string_view::npos) {
                result.given.push_back({std::string(name), std::string(body.substr(equals + 1))});
            } else if (i + 1 < args.size()) {
                // The next argument is taken even when it starts with '-': `--out -x` stores "-x",
                // and i skips past it.
                result.given.push_back({std::string(name), std::string(args[++i])});
            } else {
                note("--" + std::string(name) + " needs a value (" + std::string(option->value) + ")");
            }
        } else {
            // A one-dash argument is looked up only among toolkitOptions. No subcommand has any,
            // so there every such argument is an unknown option.
            const std::string_view body = arg.substr(1);
            const size_t equals = body.find('=');
            const OptionSyntax* option = FindOption(syntax.toolkitOptions, body.substr(0, equals));
            if (option == nullptr) {
                note("unknown option " + Quoted(arg));
                continue;
            }
            // The option and its value are kept as separate tokens, exactly as given: "-style
            // fusion" becomes {"-style", "fusion"}.
            result.toolkit.emplace_back(arg);
            if (option->value.empty() || equals != std::string_view::npos) continue;
            if (i + 1 < args.size())
                result.toolkit.emplace_back(args[++i]);
            else
                note(std::string(arg) + " needs a value (" + std::string(option->value) + ")");
        }
    }
    // Mistakes are thrown only after every argument is read, so a help or version request anywhere
    // still wins.
    if (result.help || result.version) return result;
    if (mistake) throw UsageError(*mistake);
    // With two operands given for one named SCRIPT, the second is reported. An empty syntax name
    // reports "unknown command" instead of "unexpected argument".
    if (result.operands.size() > syntax.operands.size()) {
        const std::string& extra = result.operands[syntax.operands.size()];
        throw UsageError(syntax.name.empty() ? "unknown command " + Quoted(extra)
                                           : "unexpected argument " + Quoted(extra));
    }
    // Names the first operand that is missing, for example "give one SCRIPT".
    if (result.operands.size() < syntax.operands.size())
        throw UsageError("give one " + std::string(syntax.operands[result.operands.size()]));
    return result;
}

std::string CommandName(std::string_view command)
{
    return command.empty() ? std::string("pellomir") : "pellomir " + std::string(command);
}

int ReportUsageError(std::string_view command, const std::string& message)
{
    const std::string name = CommandName(command);
    std::cerr << name << ": " << message << " (see '" << name << " --help')\n";
    return 2;
}

int PrintToStdout(std::string_view command, const std::string& text)
{
    std::cout << text;
    if (const std::optional<std::string> failure = StdoutFailure()) {
        std::cerr << CommandName(command) << ": cannot write to standard output: " << *failure << '\n';
        return 1;
    }
    return 0;
}

int Guarded(std::string_view command, const std::function<int()>& body)
{
    // Starts at 1, so a body that throws an exception caught below ends with status 1.
    int status = 1;
    try {
        status = body();
    } catch (const UsageError& error) {
        return ReportUsageError(command, error.what());
    } catch (const OutputFailed& failure) {
        std::cerr << CommandName(command) << ": cannot write to standard output: " << failure.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << CommandName(command) << ": " << MessageOf(error) << '\n';
    } catch (...) {
        std::cerr << CommandName(command) << ": failed for a reason it cannot name\n";
    }
    // An empty write that only flushes, so buffered output that stdout could not take still fails
    // the run. A nonzero status from the body takes precedence over it.
    const int written = PrintToStdout(command, "");
    return status != 0 ? status : written;
}

int RunSubcommand(int argc, char** argv, const CommandSyntax& syntax,
                  const std::function<int(const Arguments&)>& body)
{
    Arguments arguments;
    try {
        // subspan(2) skips the program and the command name, so argc must be at least 2.
        arguments = ParseArguments(syntax, std::span<char* const>(argv, static_cast<size_t>(argc)).subspan(2));
    } catch (const UsageError& error) {
        return ReportUsageError(syntax.name, error.what());
    }
    if (arguments.help) return PrintToStdout(syntax.name, CommandHelp(syntax));
    if (arguments.version) return PrintToStdout(syntax.name, VersionText());
    return Guarded(syntax.name, [&] {
        // The application lives inside the lambda. It is destroyed when the body returns or
        // throws, before Guarded's handlers and its final flush run.
        std::optional<OffscreenApplication> app;
        if (syntax.application == Application::Offscreen) app.emplace(argv[0]);
        return body(arguments);
    });
}

ScriptEncoding EncodingArgument(const Arguments& arguments)
{
    const std::optional<std::string> encoding = arguments.Value("encoding");
    if (!encoding) return ScriptEncoding::Detect;
    // Lowering the text makes the match case-insensitive: "UTF-8" and "Utf8" both select Utf8.
    const std::string lower = LowerAscii(*encoding);
    if (lower == "sjis" || lower == "shift_jis" || lower == "shift-jis" || lower == "cp932") return ScriptEncoding::ShiftJis;
    if (lower == "utf8" || lower == "utf-8") return ScriptEncoding::Utf8;
    throw UsageError("--encoding is sjis or utf8");
}

void ThrowWhenOutputFailed(const std::ostream& out)
{
    // errno is read first, before the stream test, so nothing can change it in between.
    const int error = errno;
    if (out.good()) return;
    throw OutputFailed(error != 0 ? SystemReason(error) : std::string("an output error"));
}

}  // namespace pellomir
