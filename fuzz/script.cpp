// Arbitrary bytes as a writer's script, read as the storyboard reads it -- every encoding choice,
// with the real line cap or a tiny one so cut lines are common -- and every scene command parsed
// and escaped for the sheet. Checks what the storyboard relies on: lines count up from 1, a
// command's text is valid UTF-8 of bounded size, a usable one holds no NUL, a parsed command
// rebuilds to one that parses to the same numbers, and escaped text carries no markup or control
// character.
//
// The same bytes go through the script checker against the sample game (written once per process),
// with a stand-in for the font's layout. Checks what `check`, the storyboard and a script window
// rely on: at most one error, first, exactly on the scene commands that give nothing to draw;
// columns inside the line; messages in UTF-8 that show no control character once made printable;
// and a line checked on its own finds what it found within its script.
//
// And the same bytes held as a script window holds them: written back unchanged they are the same
// bytes, every line reads as UTF-8, the window and the reader agree on the lines and their kinds,
// and a line checked on its own within the held script finds what the whole script's check finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/scene/Commands.h"
#include "app/scene/ControlPictures.h"
#include "app/cli/ContactSheet.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptDocument.h"
#include "app/scene/ScriptReader.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "platform/Utf8.h"
#include "sample/SampleGame.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace {

using namespace pellomir;

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

void CheckEscaped(const std::string& text)
{
    const std::string html = EscapeHtml(text);
    for (const char c : html) {
        Check(c != '<' && c != '>' && c != '"' && c != '\'');
        Check((static_cast<uint8_t>(c) >= 0x20 || c == '\t') && c != 0x7F);
    }
}

// What reaches a terminal: valid UTF-8 without a C0 control but tab, DEL or a C1 control.
void CheckShown(const std::string& text)
{
    const std::string shown = ShowControlCharacters(text);
    Check(IsValidUtf8(shown));
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<uint8_t>(shown[i]);
        Check((b >= 0x20 || b == '\t') && b != 0x7F);
        Check(b != 0xC2 || i + 1 == shown.size() || static_cast<uint8_t>(shown[i + 1]) >= 0xA0);
    }
}

void CheckCommand(const ScriptLine& line)
{
    try {
        if (line.kind == ScriptLineKind::Background) {
            const BackgroundCommandArgs args = ParseBackgroundCommand(line.text);
            const BackgroundCommandArgs again =
                ParseBackgroundCommand(BackgroundCommand(args.mapNumber, args.viewX, args.viewY));
            Check(again.mapNumber == args.mapNumber && again.viewX == args.viewX && again.viewY == args.viewY);
        } else {
            const DialogueCommandArgs args = ParseDialogueCommand(line.text);
            const DialogueCommandArgs again =
                ParseDialogueCommand(DialogueCommand(args.charaNumber, args.imageNumber, args.name, args.text));
            Check(again.charaNumber == args.charaNumber && again.imageNumber == args.imageNumber);
        }
    } catch (const Error&) {
    }
}

// The font's layout stood in for: a line per 60 bytes of each text line.
TextFit RoughFit(const std::string& text)
{
    TextFit fit;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        const size_t length = (end == std::string::npos ? text.size() : end) - start;
        fit.lines += 1 + static_cast<int>(length / 60);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (fit.lines > 4) {
        fit.cutOff = 1;
        fit.notShown = fit.lines - 5;
    }
    return fit;
}

struct SampleGame {
    SampleGame()
        : folder(std::filesystem::temp_directory_path() / ("pellomir-fuzz-" + std::to_string(::getpid()))),
          game((WriteSampleGame(folder.string()), folder.string() + "/")), scenario(game, BuiltinNpcDefs()),
          maps(game, kScriptKeptMaps), checker(maps, scenario, RoughFit)
    {
    }
    ~SampleGame() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string game;
    Scenario scenario;
    SceneMaps maps;
    ScriptChecker checker;
};

std::unique_ptr<SampleGame> sample;

void CheckFindings(const ScriptLine& line, std::string_view bytes, const LineCheck& check)
{
    const ScriptFinding* error = check.Error();
    Check(!error || error == &check.findings.front());
    int64_t errors = 0;
    for (const ScriptFinding& finding : check.findings) {
        errors += finding.severity == FindingSeverity::Error;
        Check(finding.column >= 1 && finding.column <= static_cast<int64_t>(bytes.size()) + 1);
        Check(IsValidUtf8(finding.message) && !finding.message.empty());
        for (const char c : ShowControlCharacters(finding.message))
            Check((static_cast<uint8_t>(c) >= 0x20 || c == '\t') && c != 0x7F);
    }
    Check(errors <= 1);
    switch (line.kind) {
    case ScriptLineKind::Other: Check(errors == 0 && !check.background && !check.dialogue); break;
    case ScriptLineKind::Background: Check((errors == 0) == check.background.has_value() && !check.dialogue); break;
    case ScriptLineKind::Dialogue: Check((errors == 0) == check.dialogue.has_value() && !check.background); break;
    }
    if (!line.problem.empty()) Check(error && error->message == line.problem);
    Check(IsValidUtf8(check.text));
}

bool SameFindings(const LineCheck& a, const LineCheck& b)
{
    if (a.findings.size() != b.findings.size()) return false;
    for (size_t i = 0; i < a.findings.size(); ++i)
        if (a.findings[i].severity != b.findings[i].severity || a.findings[i].column != b.findings[i].column
            || a.findings[i].message != b.findings[i].message)
            return false;
    return true;
}

void CheckScript(const uint8_t* data, size_t size, ScriptEncoding encoding)
{
    MemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    try {
        ScriptReader reader(stream, encoding);
        ScriptLine line;
        ScriptEncoding before = reader.Encoding();
        int lines = 0;
        while (reader.Next(line) && ++lines <= 32) {
            const LineCheck check = sample->checker.Check(line, reader.LineBytes(), reader.Encoding());
            CheckFindings(line, reader.LineBytes(), check);
            // A first line that told the encoding (a byte-order mark the reader took away, UTF-16
            // overriding the encoding asked for, the first byte above ASCII) is read so only there.
            if (line.number > 1 || before == reader.Encoding())
                Check(SameFindings(check, sample->checker.CheckBytes(line.number, reader.LineBytes(), before)));
            before = reader.Encoding();
        }
    } catch (const Error&) {
        // a UTF-16 script is refused as a whole
    }
}

void ReadScript(const uint8_t* data, size_t size, ScriptEncoding encoding, size_t cap)
{
    MemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    try {
        ScriptReader reader(stream, encoding, cap);
        ScriptLine line;
        int64_t expected = 0;
        while (reader.Next(line)) {
            Check(line.number == ++expected);
            if (line.kind == ScriptLineKind::Other) {
                Check(line.text.empty() && line.problem.empty());
                continue;
            }
            Check(ClassifyScriptLine(line.text) == line.kind || !line.problem.empty());
            Check(IsValidUtf8(line.text));
            Check(line.text.size() <= 3 * cap);  // one byte decodes to at most U+FFFD's three
            CheckEscaped(line.text);
            if (line.problem.empty()) {
                Check(line.text.find('\0') == std::string::npos);
                CheckCommand(line);
            }
        }
    } catch (const Error&) {
        // only a stream's read error ends a script early; a memory stream has none
        Check(false);
    }
}

void HoldScript(const uint8_t* data, size_t size, ScriptEncoding encoding)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ScriptDocument document(bytes, encoding);
    Check(document.Bytes() == bytes);
    MemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    ScriptReader reader(stream, encoding);
    ScriptLine line;
    size_t lines = 0;
    while (reader.Next(line)) {
        Check(lines < document.LineCount());
        Check(IsValidUtf8(document.LineText(lines)));
        Check(document.KindOf(lines) == line.kind);
        // A line the window changed is checked alone, and finds what the whole script's check finds.
        if (lines < 32) {
            const LineCheck whole = sample->checker.Check(line, reader.LineBytes(), reader.Encoding());
            Check(SameFindings(whole, sample->checker.CheckDocumentLine(document, lines)));
        }
        ++lines;
    }
    Check(lines == document.LineCount());
    if (document.Encoding() != ScriptEncoding::Detect) Check(document.Encoding() == reader.Encoding());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sample = std::make_unique<SampleGame>();
    std::atexit([] { sample.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadScript(data, size, ScriptEncoding::Detect, kMaxScriptLineBytes);
    ReadScript(data, size, ScriptEncoding::Detect, 16);
    ReadScript(data, size, ScriptEncoding::ShiftJis, kMaxScriptLineBytes);
    ReadScript(data, size, ScriptEncoding::Utf8, 16);
    CheckScript(data, size, ScriptEncoding::Detect);
    CheckScript(data, size, ScriptEncoding::ShiftJis);
    HoldScript(data, size, ScriptEncoding::Detect);
    HoldScript(data, size, ScriptEncoding::ShiftJis);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = SanitizeUtf8(text);
    Check(IsValidUtf8(clean));
    Check(!IsValidUtf8(text) || clean == text);
    CheckEscaped(clean);
    CheckShown(text);
    return 0;
}
