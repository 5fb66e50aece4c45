// The overview control on the map page: the loaded map drawn small, with the rectangle the
// preview shows outlined. A click or a drag with the left button picks a spot on it; what it
// shows and what a pick does are the OverviewPanel's and the ViewNavigation's.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace pellomir {

struct TD2mOverview;

class MapOverview : public QWidget {
    Q_OBJECT
public:
    explicit MapOverview(QWidget* parent = nullptr);

    // Borrowed until the next call; nullptr shows nothing.
    void SetOverview(const TD2mOverview* overview);
    // In overview pixels, both corners included; an empty rectangle outlines nothing.
    void SetOutline(const QRect& outline);

signals:
    void PointPicked(QPoint at);
    void PickEnded();  // the button is released

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage shown_;  // the overview's pixels as the screen takes them
    QRect outline_;
};

}  // namespace pellomir
