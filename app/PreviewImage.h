// The image control that shows the preview surface. It borrows the surface and paints its
// RGB565 pixels as they are; the owner calls update() (or repaint()) after drawing on it.
#pragma once

#include <QWidget>

namespace pellomir {

class Surface16;

class PreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImage(QWidget* parent = nullptr);

    void SetSurface(const Surface16* surface);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Surface16* surface_ = nullptr;
};

}  // namespace pellomir
