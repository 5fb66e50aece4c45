// The editor window: the map page (map list, view scroll bars, background command) and the
// character page (character and image pickers, name, text, dialogue command) around one
// 800x480 preview that F5 and the two redraw buttons draw anew.
//
// The layout lives in resources/UMain.ui. The window's state is its scene (EditorScene: the map,
// FMap, the view point FViewX/FViewY, the dialogue inputs and what the last redraw made); each
// handler turns one control event into calls on the scene, and the controls follow the scene's
// signals. Everything beyond the pages' controls and their handlers (paste, undo, pictures, the
// overview, the text check, the script window …) is a feature class of its own, made here from
// the scene and the widgets it uses. Every slot runs inside the one SlotGuard,
// so an exception ends in the message box and the program goes on in the state it had reached.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/base/ErrorBox.h"

class QPlainTextEdit;

namespace Ui {
class TfrmEditor;
}

namespace pellomir {

class EditorScene;
class PortraitBrowser;
class ScriptWorkbench;
class Scenario;
class Surface16;

class TfrmEditor : public QWidget {
    Q_OBJECT
public:
    // The game folder search of the window's own (a second one after the Scenario's): the folder
    // ending in '/', or empty.
    using GamePathSearch = std::function<std::string()>;

    // `showError` receives every message a handler raises; by default a message box.
    TfrmEditor(Scenario& scenario, const GamePathSearch& findGamePath, MessageSink showError = {},
               QWidget* parent = nullptr);
    ~TfrmEditor() override;

    // What "Save picture…" does once a file is named: the preview as a PNG that carries the
    // commands of the scene it shows. Raises the writer's message.
    void SavePictureAs(const std::string& path) const;

    // The game folder of the window's own search, which the scene holds with its map list.
    const std::string& EditorGamePath() const;
    EditorScene& Scene() { return *scene_; }
    // The script window's feature: `pellomir --script` and jumps from text editors reach it here.
    ScriptWorkbench& Workbench() { return *workbench_; }
    const Surface16& PreviewSurface() const;
    int32_t ViewX() const;
    int32_t ViewY() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the editor ends the program: the script window's unsaved edits are asked about
    // first (Cancel keeps every window open), and the other windows close with it.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const GamePathSearch& findGamePath);
    void FormDestroy();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void RedrawOnClick();
    void btnCharaCopyClick();
    void cbImageChange();
    void cbMapListChange();
    void ScrollChange();
    void cbCharaChange();
    void Redraw();

    // The controls show the scene: each part as its signal says it changed, with the controls'
    // own signals blocked, so that only a person's change reaches a handler.
    void FollowScene();
    void ShowMapChoice();
    void ShowView();
    void ShowCharacter();
    void ShowImage();
    void ShowName();
    void ShowText();
    void ShowCommands();
    void ShowPreviewHint();
    void MakeFeatures();

    bool IsEditorWindow(QObject* watched) const;
    // On a screen smaller than the window's place, the window moves inside the available area.
    void KeepInsideScreen();
    // The memo's text with its lines separated by CR LF, as the dialogue command reads it.
    static std::string MemoText(const QPlainTextEdit& memo);

    std::unique_ptr<Ui::TfrmEditor> ui_;
    Scenario& scenario_;
    SlotGuard guard_;
    std::unique_ptr<EditorScene> scene_;
    // The window's features, each a class working through the scene; gone before the scene.
    std::vector<std::unique_ptr<QObject>> features_;
    bool placed_ = false;
    ScriptWorkbench* workbench_ = nullptr;  // one of features_
    PortraitBrowser* portraits_ = nullptr;  // one of features_
};

}  // namespace pellomir
