// What the language server does beyond answering: finding the game folder, drawing pictures into
// the cache, and showing a line in the window. The server takes them through this interface, so
// tests and the fuzz target stand in for them without a display, a socket or a cache folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/scene/Preview.h"
#include "app/scene/ScriptJump.h"
#include "app/scene/ScriptCheck.h"
#include "platform/StringList.h"

namespace pellomir {

class Scenario;
class TDtxImage;

class SceneServices {
public:
    virtual ~SceneServices() = default;

    // The game folder (ending in '/') that `given` (--game-dir or the client's gameDir) names,
    // else $PELLOMIR_GAME_DIR, else the Wine registry's. Raises saying why there is none.
    virtual std::string FindGameDir(const std::optional<std::string>& given) = 0;
    // The NPC table the program uses, and the dialogue text's measure (laid out in the font).
    virtual StringList NpcDefs() = 0;
    virtual MeasureTextFit Measure() = 0;

    // The path of the PNG named `key` showing the scene, drawn now unless it is there already.
    // Raises the composition's or the writer's message.
    virtual std::string ScenePicture(const std::string& key, const MapStepInput* map,
                                     const DialogueStepInput* dialogue, Scenario& scenario) = 0;
    // The path of the PNG named `key` showing the portrait, cut to what it covers; empty when it
    // covers nothing. Raises the writer's message.
    virtual std::string PortraitPicture(const std::string& key, const TDtxImage& image) = 0;

    // Shows the request's line (and its scene, when it carries one) in the running window, else
    // starts a window on it (on `gameDir`) when a display is there. Empty when done; else why not.
    virtual std::string ShowLine(const ScriptJumpRequest& request, const std::string& gameDir) = 0;

    // The encoding `check` would tell for the file at `path`, read as `asked` says (Detect when
    // it tells nothing: plain ASCII); nullopt when there is no such file.
    virtual std::optional<ScriptEncoding> FileEncoding(const std::string& path, ScriptEncoding asked) = 0;
};

}  // namespace pellomir
