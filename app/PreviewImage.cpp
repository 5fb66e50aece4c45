#include "app/PreviewImage.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "platform/Surface16.h"

namespace pellomir {

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted from the surface, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Preview"));
}

void PreviewImage::SetSurface(const Surface16* surface)
{
    surface_ = surface;
    update();
}

void PreviewImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!surface_) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // Wraps the pixels without copying; Qt converts RGB565 on the way to the screen.
    const QImage image(reinterpret_cast<const uchar*>(surface_->Data()), surface_->Width(), surface_->Height(),
                       static_cast<qsizetype>(surface_->BytesPerLine()), QImage::Format_RGB16);
    painter.drawImage(event->rect(), image, event->rect());
}

}  // namespace pellomir
