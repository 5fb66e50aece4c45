/*
 * Builds one preview from the --bg and --dialogue values and writes it to disk. RunRender first
 * checks the numeric fields so that a bad number names its field. It then loads the background and
 * dialogue inputs and composes them with ComposePreview. A PNG is saved with the rebuilt commands
 * inside it, while other extensions go to WriteSurface. The rebuilt commands are printed last.
 */
#include "app/cli/RenderCommand.h"

#include <initializer_list>
#include <ostream>
#include <vector>

#include "app/scene/Commands.h"
#include "app/scene/Preview.h"
#include "app/scene/PreviewPicture.h"
#include "app/scene/SceneInputs.h"
#include "platform/Error.h"
#include "platform/Path.h"
#include "platform/PendingFile.h"
#include "platform/StrToInt.h"
#include "platform/Surface16.h"
#include "platform/Text.h"
#include "scenario/Scenario.h"

namespace pellomir {

void WriteSurface(const Surface16& surface, const std::string& path)
{
    const std::string extension = LowerAscii(ExtractFileExt(path));
    if (extension == ".png") {
        SavePreviewPicture(surface, path, "", "");
    } else if (extension == ".rgb565") {
        std::vector<uint8_t> bytes;
        bytes.reserve(surface.Pixels().size() * 2);
        // Each pixel is written low byte first; for example, 0x1234 becomes 0x34 then 0x12.
        for (const uint16_t pixel : surface.Pixels()) {
            bytes.push_back(static_cast<uint8_t>(pixel & 0xFF));
            bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        }
        WriteFileAtomically(path, bytes);
    } else {
        throw Error("the output file must end in .png or .rgb565: " + path);
    }
}

namespace {

// The option's numbers that do not convert are named before the message, so the user knows which
// field of the value to mend: "--bg's X: 'x1' is not a valid integer value". `names` are the
// leading fields' names, "" for a field that is no number; a value of another shape is left to
// the command's parser and its message.
void NameFieldThatIsNoInteger(const std::string& option, const std::string& value,
                              std::initializer_list<const char*> names, size_t fields, bool background)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Splitting stops at fields−1 commas, and the last part keeps the rest. So "1,2,N,a,b" gives
    // 1, 2, N and "a,b", and the dialogue text may hold commas.
    while (parts.size() + 1 < fields) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) break;
        parts.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(value.substr(start));
    // Too few parts, or for --bg a first field other than "bg" or a fifth field, means another
    // shape; the check returns and leaves that case to the command's parser.
    if (parts.size() != fields || (background && (parts[0] != "bg" || value.find(',', start) != std::string::npos)))
        return;
    size_t index = 0;
    for (const char* name : names) {
        try {
            // A field named "" is skipped. For example, "bg,1,x1,3" fails at X and raises "--bg's
            // X: …" carrying StrToInt's message.
            if (*name != '\0') StrToInt(parts[index]);
        } catch (const Error& error) {
            throw Error(option + "'s " + name + ": " + error.what());
        }
        ++index;
    }
}

}  // namespace

void RunRender(const RenderRequest& request, std::ostream& out)
{
    if (request.bg) NameFieldThatIsNoInteger("--bg", *request.bg, {"", "MAP", "X", "Y"}, 4, true);
    if (request.dialogue) NameFieldThatIsNoInteger("--dialogue", *request.dialogue, {"CHARA", "IMAGE"}, 4, false);
    std::string gameDir = request.gameDir;
    // The trailing slash lets the folder be joined directly with the names inside it.
    if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
    Scenario scenario(gameDir, request.executableFolder);
    Surface16 surface(kPreviewWidth, kPreviewHeight);
    PreviewCommands commands;

    SceneMaps maps(gameDir, 1);
    LoadedBackground background;
    if (request.bg) background = maps.BackgroundFor(ParseBackgroundCommand(*request.bg));
    DialogueStepInput dialogueInput;
    if (request.dialogue) dialogueInput = DialogueInputFor(ParseDialogueCommand(*request.dialogue), scenario);

    ComposePreview(surface, request.bg ? &background.input : nullptr, request.dialogue ? &dialogueInput : nullptr,
                   scenario, commands);
    // Only the PNG path carries the rebuilt commands. Any other path goes to WriteSurface, which
    // rejects an unknown extension only after composing.
    if (LowerAscii(ExtractFileExt(request.out)) == ".png")
        SavePreviewPicture(surface, request.out, commands.background, commands.dialogue);
    else
        WriteSurface(surface, request.out);
    // The commands are printed only after the file has been written, background first.
    if (request.bg) out << commands.background << '\n';
    if (request.dialogue) out << commands.dialogue << '\n';
}

}  // namespace pellomir
