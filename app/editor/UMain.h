// The editor window: the map page (map list, view scroll bars, background command) and the
// character page (character and image pickers, name, text, dialogue command) around one
// 800x480 preview that F5 and the two redraw buttons draw anew.
//
// The layout lives in resources/UMain.ui; this class holds the handlers, each wrapped so that an
// exception ends in the one message box and the program goes on in the state it had reached.
// The window owns its map and its preview; the images its image list points at are borrowed
// from the Scenario's catalogue, which outlives the window.
#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QWidget>

class QPlainTextEdit;
class QScrollBar;

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/editor/ErrorBox.h"
#include "platform/Surface16.h"

namespace Ui {
class TfrmEditor;
}

namespace pellomir {

class Scenario;
class TD2m;
struct TD2mOverview;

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

    const std::string& EditorGamePath() const { return EditorGamePath_; }
    const Surface16& PreviewSurface() const { return surface_; }
    int32_t ViewX() const { return FViewX; }
    int32_t ViewY() const { return FViewY; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    // The view's range: 0 to Width x 96 across and 0 to Height x 48 down, in the view's 32-bit
    // arithmetic, which wraps.
    struct ViewPoint {
        int32_t x;
        int32_t y;
    };
    static ViewPoint ViewRange(const TD2m& map);
    // The memo's text with its lines separated by CR LF, as the dialogue command reads it.
    static std::string MemoText(const QPlainTextEdit& memo);

    // Beyond the described window (UMainAdditions.cpp): the view moved with the mouse, the
    // overview, the text check, paste, the picture to share.
    void ConnectAdditions();
    void PreviewDragStart(QPoint at);
    void PreviewDragMove(QPoint at);
    void PreviewDragEnd(QPoint at);
    void PreviewWheel(int notchesX, int notchesY);
    void MoveViewTo(int32_t x, int32_t y);
    void OverviewPicked(QPoint at);
    void OutlineShownView();
    void RedrawWhileMoving();
    void UpdateTextCheck();
    void PasteCommands();
    void PasteBackground(const std::string& line);
    void PasteDialogue(const std::string& line);
    void CopyPicture();
    void SavePicture();
    std::unique_ptr<TD2m> OpenMapItem(int index);
    void ShowLoadedMap(int index, std::unique_ptr<TD2m> map);

    void AttachScrollChange();
    void DetachScrollChange();
    void SetScrollRange(QScrollBar& bar, int32_t maximum, int32_t position);
    bool IsEditorWindow(QObject* watched) const;
    static bool MoveBarByKey(QScrollBar& bar, int key);
    void SelectMapItemQuietly(int index);

    // Runs a handler; an exception that leaves it becomes the message box.
    template <typename Handler>
    void Guarded(Handler handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowError(error);
        } catch (...) {
            ShowError(std::runtime_error("Unknown error"));
        }
    }
    void ShowError(const std::exception& error);

    std::unique_ptr<Ui::TfrmEditor> ui_;
    Scenario& scenario_;
    MessageSink showError_;

    std::unique_ptr<TD2m> FMap;
    std::unique_ptr<TD2mOverview> overview_;  // of FMap, made once per map choice
    int32_t FViewX = 0;
    int32_t FViewY = 0;
    std::string EditorGamePath_;
    Surface16 surface_;

    // The map list item whose map FMap holds (-1: none), so that a failed choice can go back.
    int loadedMapIndex_ = -1;
    // The commands of the scene the preview shows (empty for a step the last redraw skipped).
    std::string shownBackground_;
    std::string shownDialogue_;

    // A drag on the preview: where it started, and the view point then. A press that the pointer
    // has not yet left is a click, which moves and redraws nothing.
    bool dragging_ = false;
    bool dragMoved_ = false;
    QPoint dragOrigin_;
    int32_t dragViewX_ = 0;
    int32_t dragViewY_ = 0;

    QMetaObject::Connection horScrollChange_;
    QMetaObject::Connection verScrollChange_;
};

}  // namespace pellomir
