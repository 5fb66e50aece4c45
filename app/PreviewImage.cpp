#include "app/PreviewImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/Surface16.h"

namespace pellomir {

namespace {

// RGB565 widened to 8 bits a channel by repeating the top bits, as Qt widens RGB16, so the screen
// shows exactly what a conversion of the surface shows.
inline uint32_t Rgb565ToRgb32(uint32_t c)
{
    return 0xFF000000u | ((c << 3) & 0xF8) | ((c >> 2) & 0x07) | ((c << 5) & 0xFC00) | ((c >> 1) & 0x300)
        | ((c << 8) & 0xF80000) | ((c << 3) & 0x70000);
}

// Written over plain arrays that cannot overlap, so the compiler converts many pixels at a time.
void ConvertRow(const uint16_t* __restrict from, uint32_t* __restrict to, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) to[x] = Rgb565ToRgb32(from[x]);
}

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted from the surface, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Preview"));
}

void PreviewImage::SetSurface(const Surface16* surface)
{
    surface_ = surface;
    SurfaceChanged();
}

void PreviewImage::SurfaceChanged()
{
    stale_ = true;
    update();
}

// One pass on this thread: Qt's own conversion of a picture this large spreads over a pool of
// threads, which costs more than it saves while the redraw waits for it.
void PreviewImage::Convert()
{
    if (shown_.width() != surface_->Width() || shown_.height() != surface_->Height())
        shown_ = QImage(surface_->Width(), surface_->Height(), QImage::Format_RGB32);
    uchar* bits = shown_.bits();
    for (int32_t y = 0; y < surface_->Height(); ++y)
        ConvertRow(surface_->Row(y), reinterpret_cast<uint32_t*>(bits + y * shown_.bytesPerLine()), surface_->Width());
    stale_ = false;
}

void PreviewImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!surface_) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    if (stale_) Convert();
    painter.drawImage(event->rect(), shown_, event->rect());
}

void PreviewImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    emit DragStarted(event->position().toPoint());
}

void PreviewImage::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) emit DragMoved(event->position().toPoint());
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit DragEnded(event->position().toPoint());
}

void PreviewImage::wheelEvent(QWheelEvent* event)
{
    constexpr int kNotch = 120;  // eighths of a degree
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, unless the system did so already.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    wheelRest_ += delta;
    const int notchesX = wheelRest_.x() / kNotch;
    const int notchesY = wheelRest_.y() / kNotch;
    wheelRest_ -= QPoint(notchesX * kNotch, notchesY * kNotch);
    if (notchesX || notchesY) emit WheelTurned(notchesX, notchesY);
    event->accept();
}

}  // namespace pellomir
