/*
 * Shows the borrowed 16-bit surface and reports mouse input as signals. SetSurface only marks the
 * picture stale and asks for a paint; the next paintEvent converts the surface once into shown_,
 * and each paint copies just the exposed rectangle from it. Without a surface it paints black and
 * the empty text. Wheel turns build up in wheelRest_ until they make whole notches.
 */
#include "app/editor/preview/PreviewView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/scene/SurfaceImage.h"
#include "platform/Surface16.h"

namespace pellomir {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted from the surface, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Preview"));
}

void PreviewView::SetSurface(const Surface16* surface)
{
    surface_ = surface;
    stale_ = true;
    update();
}

void PreviewView::SetEmptyText(const QString& text)
{
    if (text == emptyText_) return;
    emptyText_ = text;
    // The empty text is on screen only while there is no surface, so only then does a change need
    // a repaint.
    if (!surface_) update();
}

void PreviewView::Convert()
{
    ConvertToRgb32(*surface_, shown_);
    stale_ = false;
}

void PreviewView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!surface_) {
        painter.fillRect(event->rect(), Qt::black);
        if (!emptyText_.isEmpty()) {
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        }
        return;
    }
    if (stale_) Convert();
    painter.drawImage(event->rect(), shown_, event->rect());
}

void PreviewView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    emit DragStarted(event->position().toPoint());
}

void PreviewView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) emit DragMoved(event->position().toPoint());
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no drag started by this control's own left press goes on to QWidget.
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit DragEnded(event->position().toPoint());
}

void PreviewView::wheelEvent(QWheelEvent* event)
{
    constexpr int kNotch = 120;  // eighths of a degree
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, unless the system did so already.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    wheelRest_ += delta;
    // Integer division truncates toward zero, so the rest keeps its sign: 200 gives one notch and
    // leaves 80, -200 gives -1 and leaves -80, and a touchpad's steps of 30 make a notch on the
    // fourth event.
    const int notchesX = wheelRest_.x() / kNotch;
    const int notchesY = wheelRest_.y() / kNotch;
    wheelRest_ -= QPoint(notchesX * kNotch, notchesY * kNotch);
    if (notchesX || notchesY) emit WheelTurned(notchesX, notchesY, (event->modifiers() & Qt::ControlModifier) != 0);
    event->accept();
}

}  // namespace pellomir
