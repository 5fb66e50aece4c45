// Moving the view with the mouse: dragging the preview (the map follows the pointer), the wheel
// over it, and a click or drag on the map overview. Each move redraws at once, and each drag,
// pick or burst of wheel turns is one undo step. Only a map that is shown can be moved over.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>

namespace pellomir {

class EditorScene;
class MapOverview;
class PreviewView;
class SlotGuard;

class ViewNavigation final : public QObject {
public:
    ViewNavigation(EditorScene& scene, PreviewView& preview, MapOverview& overview, const SlotGuard& guard);

private:
    void DragStart(QPoint at);
    void DragMove(QPoint at);
    void DragEnd(QPoint at);
    void Wheel(int notchesX, int notchesY, bool fine);
    void OverviewPicked(QPoint at);
    void RedrawWhileMoving();
    void ShowCursor();

    EditorScene& scene_;
    PreviewView& preview_;

    // A drag: where it started, and the view point then. A press that the pointer has not yet
    // left is a click, which moves and redraws nothing.
    bool dragging_ = false;
    bool dragMoved_ = false;
    QPoint dragOrigin_;
    int32_t dragViewX_ = 0;
    int32_t dragViewY_ = 0;
};

}  // namespace pellomir
