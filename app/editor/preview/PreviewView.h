// The image control that shows the preview surface. It borrows the surface, and after each
// change (SetSurface again) turns its RGB565 pixels into the screen's 32-bit form once, so that
// painting is a plain copy; until it has a surface it is black. It reports the mouse: a drag
// with the left button and the wheel in steps of one notch; its context menu is the actions the
// window adds to it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace pellomir {

class Surface16;

class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);

    // Shows `surface` from the next paint on; called again after each drawing on it.
    void SetSurface(const Surface16* surface);
    // A line said over the black of a preview that has no surface yet (empty: plain black).
    void SetEmptyText(const QString& text);
    const QString& EmptyText() const { return emptyText_; }

signals:
    void DragStarted(QPoint at);
    void DragMoved(QPoint at);
    void DragEnded(QPoint at);
    // Whole notches: positive is up (or left), as the wheel turns away from the user. `fine`:
    // Ctrl was held, for small steps.
    void WheelTurned(int notchesX, int notchesY, bool fine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Convert();

    const Surface16* surface_ = nullptr;
    QImage shown_;  // the surface as 32-bit pixels
    QString emptyText_;
    bool stale_ = true;
    bool dragging_ = false;
    QPoint wheelRest_;  // eighths of a degree not yet a whole notch (touchpads send less)
};

}  // namespace pellomir
