// Arbitrary bytes as a writer's script, read as the storyboard reads it -- every encoding choice,
// with the real line cap or a tiny one so cut lines are common -- and every scene command parsed
// and escaped for the sheet. Checks what the storyboard relies on: lines count up from 1, a
// command's text is valid UTF-8 of bounded size, a usable one holds no NUL, a parsed command
// rebuilds to one that parses to the same numbers, and escaped text carries no markup or control
// character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/scene/Commands.h"
#include "app/scene/ControlPictures.h"
#include "app/cli/ContactSheet.h"
#include "app/scene/ScriptReader.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "platform/Utf8.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadScript(data, size, ScriptEncoding::Detect, kMaxScriptLineBytes);
    ReadScript(data, size, ScriptEncoding::Detect, 16);
    ReadScript(data, size, ScriptEncoding::ShiftJis, kMaxScriptLineBytes);
    ReadScript(data, size, ScriptEncoding::Utf8, 16);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = SanitizeUtf8(text);
    Check(IsValidUtf8(clean));
    Check(!IsValidUtf8(text) || clean == text);
    CheckEscaped(clean);
    CheckShown(text);
    return 0;
}
