// What several features say alike: a script's numbers and names read back from its held lines,
// pictures as Markdown, the names of scene pictures, and a map's size as the completion and the
// hover word it. Not a feature: features include this, never each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/lsp/DocumentStore.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"
#include "app/scene/Commands.h"
#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptJump.h"

namespace pellomir {

class Scenario;

// The protocol's kinds of completion items and symbols that features use.
inline constexpr int kCompletionText = 1;
inline constexpr int kCompletionValue = 12;
inline constexpr int kCompletionEnumMember = 20;
inline constexpr int kCompletionSnippet = 15;

// Text shown as itself in Markdown.
std::string MarkdownEscaped(std::string_view text);
// A picture and a link to its file.
std::string PictureMarkdown(const std::string& alt, const std::string& path);

// The name of the picture of a scene: a hash of the two commands and the identities of the files
// it reads (map, portrait archive, the dialogue window's frame), so the same scene is drawn once.
std::string SceneKey(const std::string& background, const std::string& dialogue, const std::string& files);

// A field's text without its blanks, and its number when it is one.
std::string Trimmed(std::string_view text);
std::optional<int32_t> NumberOf(std::string_view text);

// A heading of the script: a line that starts with "＃" or "#" ("＃ 第一幕　川辺の村"), which
// names the act the lines below it belong to. Its title without the mark and the blanks around
// it, or nullopt for another line. A comment is a line that starts with ";".
std::optional<std::string> HeadingOf(std::string_view line);
bool IsComment(std::string_view line);

// The start of a dialogue's text for a list: its first characters, line breaks as spaces.
std::string TextStart(std::string_view text, size_t characters);

// The scene of line `line` as the document holds it, for the window: the last background
// command at or above it and its own dialogue command (either empty when there is none), and
// whether the document's text is the file's.
ScriptJumpScene SceneOfLine(const DocumentSnapshot& document, size_t line);

// The scene of a held line drawn as `render` draws it (the last background line at or above it
// and its own dialogue, from the held text): what it shows in words ("Map 100 (…), view 4800,1920
// · 2.Dovik, portrait 3 · the text fits (2 lines)") and the picture's path in the cache. Raises
// what the drawing or the picture's writer raises.
struct DrawnScene {
    std::string what;
    std::string picture;
    std::optional<DialogueCommandArgs> dialogue;  // the line's dialogue, when it has one
    std::optional<TextFit> fit;                   // its text as the window lays it out, when measured
};
DrawnScene DrawLineScene(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services);

// The archive file an NPC's portrait comes from, by the table; empty when the table has none.
std::string NpcArchive(Scenario& scenario, int32_t id);
// "0100.d2m.zip, 120×90 cells", or the file alone when its size is not known.
std::string MapDetail(ServerGame& game, const std::string& file);
// The listed map of a number, or null.
const std::string* ListedMap(ServerGame& game, int32_t number);

}  // namespace pellomir
