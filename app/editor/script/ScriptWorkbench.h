// The script window as a feature of the editor window: it opens it (Ctrl+O, the Script… buttons,
// `pellomir --script FILE:LINE`, a jump from a text editor over the user's socket), places it
// beside the editor window, and lets it apply the script's scenes to the editor's scene.
#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "app/editor/script/ScriptWindow.h"
#include "app/scene/ScriptJump.h"

class QPushButton;
class QWidget;

namespace pellomir {

class EditorScene;
class Scenario;
class SceneMaps;
class ScriptJumpServer;
class SlotGuard;

class ScriptWorkbench final : public QObject, private ScriptTarget {
    Q_OBJECT
public:
    ScriptWorkbench(EditorScene& scene, QWidget& editorWindow, const std::vector<QPushButton*>& openButtons,
                    const SlotGuard& guard, ScriptLinesCheck checker);
    ~ScriptWorkbench() override;

    // Opens `path` in the script window on `line` (0: its first line) and brings both windows to
    // the front. Raises the reader's message or the line's, with nothing changed.
    void ShowScriptLine(const std::string& path, int64_t line);
    // The same for a jump from a text editor, which waits for the answer: never waits on a
    // question. Done, Kept (shown once a question is answered) or Failed, with why.
    ScriptJumpAnswer JumpToScriptLine(const std::string& path, int64_t line);
    // Takes the jumps of `pellomir --script` for this user and display; false when another window
    // already takes them or there is no runtime folder.
    bool ListenForJumps(const std::string& socketPath);

    // The window's checker: the script checker's findings over the game that `scenario` and
    // `maps` hold, sharing the maps (and through the scenario the archives) that the scene loads.
    static ScriptLinesCheck CheckerFor(Scenario& scenario, std::shared_ptr<SceneMaps> maps);

    // The script window once it was opened, else null.
    ScriptWindow* Window() const { return window_.get(); }

private:
    void ApplyScriptScene(const std::string& background, const std::string& dialogue) override;
    void ComposeCommands() override;
    std::string CurrentBackgroundCommand() const override;
    std::string CurrentDialogueCommand() const override;

    // A jump's scene as the text editor holds it unsaved; empty when shown, else why not.
    ScriptJumpAnswer ShowHeldScene(const ScriptJumpRequest& request);
    ScriptWindow& MakeWindow();
    void BringToFront(ScriptWindow& window);
    void PlaceWindow();

    EditorScene& scene_;
    QWidget& editorWindow_;
    ScriptLinesCheck checker_;
    std::unique_ptr<ScriptWindow> window_;
    std::unique_ptr<ScriptJumpServer> jumps_;
};

}  // namespace pellomir
