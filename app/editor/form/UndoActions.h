// Undo and redo of the scene, as Qt programs' Edit commands: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
// from any control of the window (the name and the text box undo their own typing while they
// have the focus); the window also puts them in the preview's context menu. A step of typing
// ends when the focus moves to another control.
#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace pellomir {

class EditorScene;
class SlotGuard;

class UndoActions final : public QObject {
public:
    UndoActions(EditorScene& scene, QWidget& window, const SlotGuard& guard);

    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }

private:
    EditorScene& scene_;
    QAction* undo_;
    QAction* redo_;
};

}  // namespace pellomir
