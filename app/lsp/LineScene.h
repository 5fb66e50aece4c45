// The scene of a held line, as the window and `render` show it: the last background line at or
// above it and the line's own dialogue, checked as the checker checks them, described for a
// person, with the text laid out as the dialogue window lays it out and the picture drawn into
// the cache. Hover and the scene-picture command both show it; this is their one way to it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/lsp/OpenScript.h"
#include "app/lsp/SceneServices.h"
#include "app/lsp/ServerGame.h"
#include "app/scene/Commands.h"
#include "app/scene/ScriptCheck.h"

namespace pellomir {

struct LineScene {
    std::optional<size_t> backgroundLine;  // the background line the scene takes, if one loads
    std::string backgroundCommand;         // as the window composes it; empty without one
    std::string dialogueCommand;
    std::string mapDescription;      // "Map 100 (0100.d2m.zip, 200×150 cells), view 4800,1920"
    std::string speakerDescription;  // "2.Dovik, portrait 3"; empty without a dialogue
    std::optional<DialogueCommandArgs> dialogue;
    std::optional<TextFit> fit;  // the dialogue's text laid out, when the server can measure it
    std::string picture;         // the PNG's path
};

// The scene of line `line` (a background or dialogue line without an error). Raises the
// composition's or the picture writer's message.
LineScene SceneOfHeldLine(const OpenScript& script, size_t line, ServerGame& game, SceneServices& services);

// The name of the picture of a scene: a hash of the two commands and the identities of the files
// it reads (map, portrait archive, the dialogue window's frame), so the same scene is drawn once.
std::string SceneKey(const std::string& background, const std::string& dialogue, const std::string& files);

// Text shown as itself in Markdown.
std::string MarkdownEscaped(std::string_view text);

// A picture, then a link to its file for editors that show no pictures.
std::string PictureMarkdown(const std::string& alt, const std::string& path);

}  // namespace pellomir
