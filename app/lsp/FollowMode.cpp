#include "app/lsp/FollowMode.h"

#include "app/scene/ScriptReader.h"

namespace pellomir {

FollowedScene FollowedSceneOf(const OpenScript& script, size_t line)
{
    FollowedScene scene;
    scene.path = script.Path();
    scene.line = line;
    scene.unsaved = script.Modified();
    if (line >= script.LineCount()) return scene;
    for (size_t i = line + 1; i-- > 0;) {
        const std::string_view text = TrimScriptBlanks(script.Line(i));
        if (ClassifyScriptLine(text) == ScriptLineKind::Background) {
            scene.background = std::string(text);
            break;
        }
    }
    const std::string_view text = TrimScriptBlanks(script.Line(line));
    if (ClassifyScriptLine(text) == ScriptLineKind::Dialogue) scene.dialogue = std::string(text);
    return scene;
}

void FollowMode::Set(bool on)
{
    on_ = on;
    pending_.reset();
    shown_.reset();
}

void FollowMode::CursorAt(const std::string& uri, size_t line)
{
    if (on_) pending_ = Cursor{uri, line};
}

void FollowMode::Closed(const std::string& uri)
{
    if (pending_ && pending_->uri == uri) pending_.reset();
}

std::optional<FollowMode::Cursor> FollowMode::Take()
{
    std::optional<Cursor> taken;
    taken.swap(pending_);
    return on_ ? taken : std::nullopt;
}

bool FollowMode::Shows(const FollowedScene& scene)
{
    if (shown_ == scene) return false;
    shown_ = scene;
    return true;
}

}  // namespace pellomir
