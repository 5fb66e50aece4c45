#include "app/cli/RenderCommand.h"

#include <ostream>
#include <vector>

#include "app/scene/Commands.h"
#include "app/scene/Preview.h"
#include "app/scene/PreviewPicture.h"
#include "app/scene/SceneInputs.h"
#include "platform/Error.h"
#include "platform/Path.h"
#include "platform/PendingFile.h"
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
        for (const uint16_t pixel : surface.Pixels()) {
            bytes.push_back(static_cast<uint8_t>(pixel & 0xFF));
            bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        }
        WriteFileAtomically(path, bytes);
    } else {
        throw Error("the output file must end in .png or .rgb565: " + path);
    }
}

void RunRender(const RenderRequest& request, std::ostream& out)
{
    std::string gameDir = request.gameDir;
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
    if (LowerAscii(ExtractFileExt(request.out)) == ".png")
        SavePreviewPicture(surface, request.out, commands.background, commands.dialogue);
    else
        WriteSurface(surface, request.out);
    if (request.bg) out << commands.background << '\n';
    if (request.dialogue) out << commands.dialogue << '\n';
}

}  // namespace pellomir
