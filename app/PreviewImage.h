// The image control that shows the preview surface. It borrows the surface, and after each
// change (SurfaceChanged) turns its RGB565 pixels into the screen's 32-bit form once, so that
// painting is a plain copy.
#pragma once

#include <QImage>
#include <QWidget>

namespace pellomir {

class Surface16;

class PreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImage(QWidget* parent = nullptr);

    void SetSurface(const Surface16* surface);
    // The surface was drawn on: shown at the next paint.
    void SurfaceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Convert();

    const Surface16* surface_ = nullptr;
    QImage shown_;  // the surface as 32-bit pixels
    bool stale_ = true;
};

}  // namespace pellomir
