#include "app/editor/preview/ViewNavigation.h"

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "app/editor/preview/MapOverview.h"
#include "app/editor/preview/PreviewView.h"
#include "app/scene/Preview.h"
#include "formats/D2mOverview.h"

namespace pellomir {

namespace {

// A wheel notch moves the view by an eighth of the preview, as map and picture viewers scroll;
// with Ctrl by the view bars' arrow step, for the last few pixels.
constexpr int32_t kNotchX = kPreviewWidth / 8;
constexpr int32_t kNotchY = kPreviewHeight / 8;
constexpr int32_t kFineNotch = 5;

}  // namespace

ViewNavigation::ViewNavigation(EditorScene& scene, PreviewView& preview, MapOverview& overview,
                               const SlotGuard& guard)
    : scene_(scene), preview_(preview)
{
    connect(&preview, &PreviewView::DragStarted, this, [this, &guard](QPoint at) { guard([&] { DragStart(at); }); });
    connect(&preview, &PreviewView::DragMoved, this, [this, &guard](QPoint at) { guard([&] { DragMove(at); }); });
    connect(&preview, &PreviewView::DragEnded, this, [this, &guard](QPoint at) { guard([&] { DragEnd(at); }); });
    connect(&preview, &PreviewView::WheelTurned, this,
            [this, &guard](int x, int y, bool fine) { guard([&] { Wheel(x, y, fine); }); });
    connect(&overview, &MapOverview::PointPicked, this,
            [this, &guard](QPoint at) { guard([&] { OverviewPicked(at); }); });
    connect(&overview, &MapOverview::PickEnded, this, [this] { scene_.EndStep(); });
    connect(&scene, &EditorScene::MapChanged, this, &ViewNavigation::ShowCursor);

    preview.setToolTip(QStringLiteral("Drag to move the view; the wheel moves it too (Shift: sideways, "
                                      "Ctrl: in small steps).\nRight-click, the Menu key or Shift+F10: "
                                      "copy or save the picture."));
    ShowCursor();
}

// An open hand over a map that can be dragged, a closed one while it is.
void ViewNavigation::ShowCursor()
{
    if (dragging_)
        preview_.setCursor(Qt::ClosedHandCursor);
    else if (scene_.ChosenMapLoaded())
        preview_.setCursor(Qt::OpenHandCursor);
    else
        preview_.unsetCursor();
}

// The view point follows the pointer: the map moves with it, so the view moves the other way.
void ViewNavigation::DragStart(QPoint at)
{
    if (!scene_.ChosenMapLoaded()) return;
    scene_.EndStep();
    dragging_ = true;
    dragMoved_ = false;
    dragOrigin_ = at;
    dragViewX_ = scene_.ViewX();
    dragViewY_ = scene_.ViewY();
    ShowCursor();
}

void ViewNavigation::DragMove(QPoint at)
{
    if (!dragging_) return;
    dragMoved_ = dragMoved_ || at != dragOrigin_;
    if (!dragMoved_) return;
    scene_.SetView(dragViewX_ - (at.x() - dragOrigin_.x()), dragViewY_ - (at.y() - dragOrigin_.y()), ViewMove::Drag);
    RedrawWhileMoving();
}

void ViewNavigation::DragEnd(QPoint at)
{
    if (!dragging_) return;
    const struct Ended {
        ViewNavigation& self;
        ~Ended()
        {
            self.dragging_ = false;
            self.scene_.EndStep();
            self.ShowCursor();
        }
    } ended{*this};
    DragMove(at);
}

void ViewNavigation::Wheel(int notchesX, int notchesY, bool fine)
{
    if (!scene_.ChosenMapLoaded()) return;
    const int32_t stepX = fine ? kFineNotch : kNotchX;
    const int32_t stepY = fine ? kFineNotch : kNotchY;
    scene_.SetView(scene_.ViewX() - notchesX * stepX, scene_.ViewY() - notchesY * stepY, ViewMove::Wheel);
    RedrawWhileMoving();
}

// The view jumps to the spot picked on the overview, as far as the map's range allows.
void ViewNavigation::OverviewPicked(QPoint at)
{
    const TD2mOverview* overview = scene_.Overview();
    if (!overview) return;
    const d2m::Point view = overview->MapPoint(at.x(), at.y());
    scene_.SetView(view.x, view.y, ViewMove::Overview);
    RedrawWhileMoving();
}

void ViewNavigation::RedrawWhileMoving()
{
    try {
        scene_.RedrawWhileMoving();
    } catch (...) {
        // One message, not one per mouse move.
        dragging_ = false;
        ShowCursor();
        throw;
    }
}

}  // namespace pellomir
