/*
 * Builds the scene shown for a held line. It walks up from the line to the nearest background
 * line, checks that line with the game's checker and, for a dialogue line, checks the line itself
 * too, then fills a LineScene with composed commands and descriptions. The identity of each file
 * the scene reads is collected into one text. SceneKey hashes that text with the two commands to
 * name the picture that the services draw. MarkdownEscaped and PictureMarkdown turn text and a
 * picture path into Markdown.
 */
#include "app/lsp/LineScene.h"

#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/Uri.h"
#include "formats/D2m.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

namespace {

// FNV-1a over the bytes from a given starting hash, so different seeds give different 64-bit
// values for the same text.
uint64_t Fnv1a(std::string_view bytes, uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The archive file an NPC's portrait comes from, by the table; empty when the table has none.
std::string NpcArchive(Scenario& scenario, int32_t id)
{
    // Any failure reading the table or the entry's fields gives an empty name rather than an
    // error.
    try {
        const StringList& table = scenario.NpcDefs();
        const int32_t index = table.IndexOfName(std::to_string(id));
        if (index < 0) return {};
        return ArchiveFileName(StrToInt(SplitNpcFields(table.ValueFromIndex(index)).Strings(0)));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string MarkdownEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        // Each Markdown-special character gets a backslash before it, and line breaks become
        // spaces so the text stays on one line.
        if (std::string_view("\\`*_[]<>").find(c) != std::string_view::npos) escaped += '\\';
        if (c == '\n' || c == '\r') {
            escaped += ' ';
            continue;
        }
        escaped += c;
    }
    return escaped;
}

std::string SceneKey(const std::string& background, const std::string& dialogue, const std::string& files)
{
    // Newlines between the parts keep ("ab","c") and ("a","bc") from hashing alike, as long as the
    // parts hold no newline.
    const std::string all = background + '\n' + dialogue + '\n' + files;
    // Two hashes from two seeds, each printed as 16 hex digits, give a 32-character key.
    return Format("%016llx%016llx", static_cast<unsigned long long>(Fnv1a(all, 0xCBF29CE484222325ull)),
                  static_cast<unsigned long long>(Fnv1a(all, 0x84222325CBF29CE4ull)));
}

std::string PictureMarkdown(const std::string& alt, const std::string& path)
{
    const std::string uri = FileUriOf(path);
    // The path is escaped only as link text; the URI is used as FileUriOf gives it.
    return "![" + alt + "](" + uri + ")\n\n[" + MarkdownEscaped(path) + "](" + uri + ")";
}

LineScene SceneOfHeldLine(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services)
{
    LineScene scene;
    const LineFields fields = FieldsOf(script.Line(line));
    std::optional<size_t> backgroundLine;
    // Counts i from line down to 0 inclusive; the unsigned test i-- > 0 stops after 0 without
    // wrapping, and the line itself counts when it is a background line.
    for (size_t i = line + 1; i-- > 0;)
        if (FieldsOf(script.Line(i)).kind == ScriptLineKind::Background) {
            backgroundLine = i;
            break;
        }
    ScriptChecker& checker = game.Checker();
    std::optional<LineCheck> background, dialogue;
    if (backgroundLine) background = CheckHeldLine(checker, script.Line(*backgroundLine), *backgroundLine, script.Encoding());
    if (fields.kind == ScriptLineKind::Dialogue) dialogue = CheckHeldLine(checker, script.Line(line), line, script.Encoding());

    std::string files;
    const MapStepInput* map = nullptr;
    // A background line whose check yields no background leaves map null and the description "No
    // background".
    if (background && background->background) {
        const MapStepInput& input = background->background->input;
        map = &input;
        scene.backgroundLine = backgroundLine;
        scene.backgroundCommand = BackgroundCommand(MapNumberOf(input.mapItemText), input.viewX, input.viewY);
        scene.mapDescription = Format("Map %d (%s, %d×%d cells), view %d,%d", MapNumberOf(input.mapItemText),
                                      input.mapItemText.c_str(), input.map->Width, input.map->Height, input.viewX,
                                      input.viewY);
        files += "map/" + LowerAscii(input.mapItemText) + "=" + game.IdentityOf("map/" + input.mapItemText) + "\n";
    } else {
        scene.mapDescription = "No background";
    }
    const DialogueStepInput* step = nullptr;
    if (dialogue && dialogue->dialogue) {
        step = &*dialogue->dialogue;
        const CharacterEntry& entry = CharacterAt(step->charaIndex);
        const DialogueCommandArgs args =
            ParseDialogueCommand(std::string(TrimScriptBlanks(script.Line(line))));
        scene.dialogueCommand = DialogueCommand(args.charaNumber, args.imageNumber, args.name, args.text);
        std::string archive;
        if (entry.IsNpc()) {
            std::string npc = std::to_string(args.imageNumber);
            try {
                // Any failure of this lookup leaves the NPC number itself as the name.
                npc = game.GetScenario().NpcItem(game.GetScenario().NpcDefs().IndexOfName(npc)).text;
            } catch (const std::exception&) {
            }
            scene.speakerDescription = Format("%s: %s", entry.item, npc.c_str());
            archive = NpcArchive(game.GetScenario(), args.imageNumber);
        } else {
            scene.speakerDescription = Format("%s, portrait %d", entry.item, args.imageNumber);
            archive = ArchiveFileName(entry.archiveNumber);
        }
        // The fit is measured only when the game has a measurer and the text is not empty.
        if (game.Measure() && !args.text.empty()) scene.fit = game.Measure()(args.text);
        scene.dialogue = args;
        files += "tex/" + LowerAscii(archive) + "=" + game.IdentityOf("tex/" + archive) + "\n";
        // The frame archive's identity is part of the key too, so a changed frame gives a new
        // picture.
        files += std::string("tex/") + kDialogueFrameArchive + "=" + game.IdentityOf(std::string("tex/") + kDialogueFrameArchive);
    }
    // map and step point into local checks, so they stay valid only during this call.
    scene.picture = services.ScenePicture(SceneKey(scene.backgroundCommand, scene.dialogueCommand, files), map, step,
                                          game.GetScenario());
    return scene;
}

}  // namespace pellomir
