// The portraits beside the image list's items: when the list fills (a character chosen), its
// pictures are made while the window is idle (PortraitThumbnails) and each item shows its own
// at the left of its row as it arrives. Rows keep their height and items their texts; the closed
// list's box shows the text alone.
#pragma once

#include <QObject>

class QComboBox;

namespace pellomir {

class EditorScene;
class PortraitThumbnails;

class ImageListThumbnails final : public QObject {
public:
    // The picture an item shows, a QPixmap in the item's data.
    static constexpr int ThumbnailRole = Qt::UserRole + 7;

    ImageListThumbnails(EditorScene& scene, QComboBox& list);

private:
    void Refill();

    EditorScene& scene_;
    QComboBox& list_;
    PortraitThumbnails* maker_;
};

}  // namespace pellomir
