/*
 * Draws the loaded map small with the preview's rectangle outlined on it, and turns left-button
 * presses and drags into picked points. SetOverview converts the pixels once into shown_ and
 * clears the outline, so an outline from the last map never lands on a new one; paintEvent only
 * copies shown_ and draws the outline.
 */
#include "app/editor/preview/MapOverview.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/scene/SurfaceImage.h"
#include "formats/D2mOverview.h"

namespace pellomir {

MapOverview::MapOverview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Map overview"));
    setToolTip(QStringLiteral("The whole map: click or drag to move the view there"));
    setCursor(Qt::CrossCursor);
}

void MapOverview::SetOverview(const TD2mOverview* overview)
{
    if (overview)
        ConvertToRgb32(overview->pixels, shown_);
    else
        shown_ = QImage();
    outline_ = QRect();
    update();
}

void MapOverview::SetOutline(const QRect& outline)
{
    if (outline == outline_) return;
    outline_ = outline;
    update();
}

void MapOverview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, shown_);
    if (outline_.isEmpty()) return;
    // Yellow over dark shadow: seen on grass, water and sand alike.
    painter.setPen(QColor(0, 0, 0, 160));
    // The shadow is the same rectangle one pixel down and right. A one-pixel pen's drawRect covers
    // width+1 pixels, so the yellow one is shrunk by one: corners (0,0) and (9,9) give width 10,
    // drawn as pixels 0 to 9.
    painter.drawRect(outline_.adjusted(1, 1, 1, 1));
    painter.setPen(QColor(255, 230, 80));
    painter.drawRect(outline_.adjusted(0, 0, -1, -1));
}

void MapOverview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    emit PointPicked(event->position().toPoint());
}

void MapOverview::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, move events come only while a button is held; the check keeps a drag
    // with another button from picking.
    if (event->buttons() & Qt::LeftButton) emit PointPicked(event->position().toPoint());
}

void MapOverview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    emit PickEnded();
}

}  // namespace pellomir
