#include "app/editor/WindowPlacement.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pellomir {

namespace {

constexpr int kGap = 8;

// Keeps a window's frame inside the screen once more when the window manager has framed it, for
// a few seconds after it was shown; a window the person moves later is theirs to place.
class FrameWatch final : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void()> place)
        : QObject(&window), window_(window), place_(std::move(place))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_) return false;
        if (event->type() == QEvent::Show && deadline_.isForever()) deadline_.setRemainingTime(5000);
        if (deadline_.hasExpired()) {
            deleteLater();
            return false;
        }
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)
            && !FrameMarginsOf(window_).isNull()) {
            window_.removeEventFilter(this);
            deleteLater();
            if (place_) place_();
            Fit(window_);
        }
        return false;
    }

    static void Fit(QWidget& window)
    {
        const QScreen* screen = window.screen();
        if (!screen) return;
        const QMargins margins = FrameMarginsOf(window);
        const QRect frame = window.geometry().marginsAdded(margins);
        const QRect inside = FrameInside(frame, screen->availableGeometry());
        if (inside == frame) return;
        // A window that cannot shrink (a fixed layout) keeps its size and its top left in sight.
        const QSize client = inside.size().shrunkBy(margins).expandedTo(window.minimumSize());
        if (client != window.size()) window.resize(client);
        window.move(inside.topLeft());
    }

private:
    QWidget& window_;
    std::function<void()> place_;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};  // runs from the window's first showing
};

}  // namespace

QRect ScriptWindowPlace(const QRect& editorFrame, int controlsTop, const QRect& room, QSize preferred,
                        QSize minimum)
{
    const int height = std::min(preferred.height(), room.height());
    const int besideTop = std::clamp(editorFrame.top(), room.top(), room.bottom() + 1 - height);
    const int right = room.right() - editorFrame.right() - kGap;
    if (right >= minimum.width()) {
        const int width = std::min(preferred.width(), right);
        return {editorFrame.right() + 1 + kGap, besideTop, width, height};
    }
    const int left = editorFrame.left() - kGap - room.left();
    if (left >= minimum.width()) {
        const int width = std::min(preferred.width(), left);
        return {editorFrame.left() - kGap - width, besideTop, width, height};
    }
    const int width = std::min(preferred.width(), room.width());
    const int below = room.bottom() - editorFrame.bottom() - kGap;
    if (below >= minimum.height()) {
        const int x = std::clamp(editorFrame.left(), room.left(), room.right() + 1 - width);
        return {x, editorFrame.bottom() + 1 + kGap, width, std::min(preferred.height(), below)};
    }
    // Over the preview: as narrow as is still useful, at the screen's right edge, so that it
    // covers the least of the picture and none of the controls below it.
    const int overTop = std::max(room.top(), editorFrame.top());
    const int overHeight = std::min(preferred.height(), std::min(controlsTop, room.bottom() + 1) - overTop);
    if (overHeight >= minimum.height()) {
        const int overWidth = std::min(width, std::max(minimum.width(), room.right() - editorFrame.right()));
        return {room.right() + 1 - overWidth, overTop, overWidth, overHeight};
    }
    return FrameInside({room.right() + 1 - width, room.top(), width, height}, room);
}

QRect FrameInside(const QRect& frame, const QRect& room)
{
    const int width = std::min(frame.width(), room.width());
    const int height = std::min(frame.height(), room.height());
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - width));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - height));
    return {x, y, width, height};
}

QMargins FrameMarginsOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void KeepFrameOnScreen(QWidget& window, std::function<void()> placeWhenFramed)
{
    FrameWatch::Fit(window);
    if (FrameMarginsOf(window).isNull()) new FrameWatch(window, std::move(placeWhenFramed));
}

}  // namespace pellomir
