// Undo and redo of the scene, as Qt programs' Edit commands: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
// from any control of the window (the name and the text box undo their own typing while they
// have the focus), and in the preview's context menu. A step of typing ends when the focus
// moves to another control.
#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace pellomir {

class EditorScene;
class PreviewView;
class SlotGuard;

class UndoActions final : public QObject {
public:
    UndoActions(EditorScene& scene, QWidget& window, PreviewView& preview, const SlotGuard& guard);

private:
    EditorScene& scene_;
};

}  // namespace pellomir
