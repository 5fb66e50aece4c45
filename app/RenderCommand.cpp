/*
 * Carries out the render command. RunRender parses the optional bg and dialogue commands and
 * resolves them against the game folder into a map step and a dialogue step. ComposePreview draws
 * those steps on a preview-sized surface, WriteSurface saves the surface, and the commands that
 * ComposePreview filled in are printed. FindListedMap picks a map file by the number the map list
 * shows for it, and DialogueInputFor turns the character and image numbers into list positions and
 * a loaded image. Both raise Error with a message that names the missing piece.
 */
#include "app/RenderCommand.h"

#include <QImage>

#include <ostream>
#include <vector>

#include "app/Commands.h"
#include "app/Preview.h"
#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/StrToInt.h"
#include "platform/Surface16.h"
#include "sample/PackedWriter.h"
#include "scenario/Characters.h"
#include "scenario/MapList.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// The listed map whose first four characters convert to `mapNumber`, as the map list offers it.
std::string FindListedMap(const std::string& gameDir, int32_t mapNumber)
{
    for (const std::string& name : ListMapFiles(gameDir)) {
        int32_t number = 0;
        // A name whose number text does not convert is skipped; the first match in ListMapFiles'
        // order wins, so a duplicate number resolves to the earlier file.
        if (TryStrToInt(MapNumberText(name), number) && number == mapNumber) return name;
    }
    throw Error(Format("no map numbered %d is listed in %s", mapNumber, MapFilePath(gameDir, "").c_str()));
}

// The character list's entry and the image list's item that a dialogue command names.
DialogueStepInput DialogueInputFor(const DialogueCommandArgs& args, Scenario& scenario)
{
    DialogueStepInput input;
    const std::optional<int> index = CharacterIndexOf(args.charaNumber);
    // CharacterIndexOf gives no value for a number that is not on the character list, and the
    // message lists the accepted numbers.
    if (!index)
        throw Error(Format("character number %d is not one of 0, 1, 2, 3, 7, 8, 9, 10 and 16", args.charaNumber));
    input.charaIndex = *index;
    input.name = args.name;
    input.text = args.text;
    const CharacterEntry& character = CharacterAt(*index);
    if (character.IsNpc()) {
        // An NPC's image is found by its number as decimal text, so image 12 is the table line
        // named "12", and that line is the picker position.
        const int line = scenario.NpcDefs().IndexOfName(Format("%d", args.imageNumber));
        if (line < 0) throw Error(Format("NPC id %d is not in the NPC table", args.imageNumber));
        input.imageItemIndex = line;
        input.image = scenario.GetCharaImage(character.number, args.imageNumber);
    } else {
        // The picker lists every image of the archive; the lookup says which exist.
        input.imageItemIndex = args.imageNumber;
        input.image = scenario.GetCharaImage(character.number, args.imageNumber);
        // A null image means the archive lacks that index; the message adds the archive's image
        // count so the valid range can be seen.
        if (!input.image) {
            const std::string archiveName = ArchiveFileName(character.archiveNumber);
            throw Error(Format("image %d is not in %s, which holds %d images", args.imageNumber,
                               archiveName.c_str(), scenario.GetDtx(archiveName).ImageCount()));
        }
    }
    return input;
}

}  // namespace

void WriteSurface(const Surface16& surface, const std::string& path)
{
    // The extension is compared in lower case, so "scene.PNG" is written as a PNG too.
    const std::string extension = LowerAscii(ExtractFileExt(path));
    if (extension == ".png") {
        // The QImage only wraps the surface's pixels with the surface's row stride, so no copy is
        // made before saving.
        const QImage image(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                           static_cast<qsizetype>(surface.BytesPerLine()), QImage::Format_RGB16);
        if (!image.save(QString::fromStdString(path), "PNG")) throw Error("cannot write " + path);
    } else if (extension == ".rgb565") {
        std::vector<uint8_t> bytes;
        bytes.reserve(surface.Pixels().size() * 2);
        for (const uint16_t pixel : surface.Pixels()) {
            // Each pixel is written low byte first, so 0xF81F becomes 1F F8 whatever the host's
            // byte order.
            bytes.push_back(static_cast<uint8_t>(pixel & 0xFF));
            bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        }
        WriteFileBytes(path, bytes);
    } else {
        throw Error("the output file must end in .png or .rgb565: " + path);
    }
}

void RunRender(const RenderRequest& request, std::ostream& out)
{
    std::string gameDir = request.gameDir;
    // Ensures the folder name ends in '/' before Scenario and MapFilePath get it; an empty folder
    // stays empty.
    if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
    Scenario scenario(gameDir, request.executableFolder);
    Surface16 surface(kPreviewWidth, kPreviewHeight);
    PreviewCommands commands;

    TD2m map;
    MapStepInput mapInput;
    if (request.bg) {
        const BackgroundCommandArgs args = ParseBackgroundCommand(*request.bg);
        mapInput.mapItemText = FindListedMap(gameDir, args.mapNumber);
        map.Open(MapFilePath(gameDir, mapInput.mapItemText));
        // mapInput only points at map, which lives until RunRender returns, past ComposePreview.
        mapInput.map = &map;
        mapInput.viewX = args.viewX;
        mapInput.viewY = args.viewY;
    }
    DialogueStepInput dialogueInput;
    if (request.dialogue) dialogueInput = DialogueInputFor(ParseDialogueCommand(*request.dialogue), scenario);

    ComposePreview(surface, request.bg ? &mapInput : nullptr, request.dialogue ? &dialogueInput : nullptr,
                   scenario, commands);
    // The surface is written before any command is printed, so a failed write leaves the output
    // stream untouched.
    WriteSurface(surface, request.out);
    // Only the requested commands are printed, the background first, each on its own line.
    if (request.bg) out << commands.background << '\n';
    if (request.dialogue) out << commands.dialogue << '\n';
}

}  // namespace pellomir
