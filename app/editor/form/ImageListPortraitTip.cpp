/*
 * Shows the portrait of the item under the pointer in a combo box's open list, in a frameless
 * tooltip label beside the list. It watches the list's viewport. A ToolTip event starts the tip.
 * While the tip is visible, mouse moves show it again when the row changes. Leaving, hiding or
 * scrolling hides it, and so does a character change in the scene. ShowFor looks up the row in the
 * scene's image items and draws a portrait only when the image differs from the one last shown. It
 * then places the label, which is created on first use and deleted with this object.
 */
#include "app/editor/form/ImageListPortraitTip.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/PortraitThumbnails.h"

namespace pellomir {

ImageListPortraitTip::ImageListPortraitTip(EditorScene& scene, QComboBox& list)
    : scene_(scene), view_(list.view()), viewport_(view_->viewport())
{
    viewport_->installEventFilter(this);
    view_->setMouseTracking(true);
    // A new list (another character) has other portraits.
    connect(&scene_, &EditorScene::CharacterChanged, this, &ImageListPortraitTip::Hide);
}

ImageListPortraitTip::~ImageListPortraitTip()
{
    delete tip_;
}

QLabel* ImageListPortraitTip::Tip() const
{
    return tip_ && tip_->isVisible() ? tip_ : nullptr;
}

bool ImageListPortraitTip::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other watched object pass on untouched.
    if (watched != viewport_) return QObject::eventFilter(watched, event);
    QAbstractItemView* view = view_;
    switch (event->type()) {
    case QEvent::ToolTip: {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        ShowFor(view->indexAt(at).row());
        // Returning true consumes the event, so the view shows no tooltip of its own.
        return true;
    }
    case QEvent::MouseMove: {
        // Once a tip shows, it follows the pointer from item to item at once, as tooltips do.
        if (!Tip()) break;
        const int row = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
        // A move within the same row does nothing, so the tip is not placed again on every pixel.
        if (row != row_) ShowFor(row);
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
    // These cases only hide the tip and still pass the event on to the view.
    case QEvent::Wheel: Hide(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ImageListPortraitTip::ShowFor(int row)
{
    const ImageItems& items = scene_.Images();
    const TDtxImage* image =
        row >= 0 && static_cast<size_t>(row) < items.size() ? items[static_cast<size_t>(row)].image : nullptr;
    QImage picture;
    // When the image is the one already shown, it is not drawn again: the label still holds its
    // pixmap, even after Hide.
    if (image != nullptr && image != shown_) {
        try {
            picture = PortraitPicture(*image);
        } catch (...) {
            // A portrait that cannot be drawn has no tip.
        }
        // A drawing that throws or comes out null counts as no portrait.
        if (picture.isNull()) image = nullptr;
    }
    if (image == nullptr) {
        Hide();
        return;
    }
    if (!tip_) {
        tip_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        tip_->setObjectName(QStringLiteral("lblPortraitTip"));
        tip_->setAttribute(Qt::WA_ShowWithoutActivating);
        tip_->setFrameShape(QFrame::Box);
        tip_->setLineWidth(1);
    }
    if (image != shown_) {
        tip_->setPixmap(QPixmap::fromImage(picture));
        tip_->adjustSize();
        shown_ = image;
    }
    // A non-null image here implies the row was in range, so indexing is valid.
    tip_->setAccessibleName(QString::fromStdString(items[static_cast<size_t>(row)].text));
    row_ = row;

    // Beside the open list, level with the item, inside the screen; on the list's left when the
    // screen has no room on its right.
    QAbstractItemView* view = view_;
    const QRect item = view->visualRect(view->model()->index(row, 0));
    const QRect popup(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QPoint itemTop = view->viewport()->mapToGlobal(item.topLeft());
    const QScreen* screen = view->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(popup.topLeft(), tip_->size());
    int x = popup.right() + 4;
    // With the popup's right edge at 1700, a 300-wide tip and the screen's right edge at 1919, x =
    // 1704 gives a right edge of 2003, which is off screen, so the tip moves to 4 pixels left of
    // the popup (at least at room.left).
    if (x + tip_->width() - 1 > room.right()) x = std::max(room.left(), popup.left() - 4 - tip_->width());
    // The std::max keeps the upper bound no lower than room.top when the tip is taller than the
    // screen, as std::clamp needs lo <= hi.
    const int y = std::clamp(itemTop.y(), room.top(), std::max(room.top(), room.bottom() + 1 - tip_->height()));
    tip_->move(x, y);
    tip_->show();
}

void ImageListPortraitTip::Hide()
{
    if (tip_) tip_->hide();
    // Forgetting the row means the next ShowFor treats every row as new.
    row_ = -1;
}

}  // namespace pellomir
