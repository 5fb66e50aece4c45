// The portrait under the pointer in the open image list: hovering an item shows its portrait at
// its own size, as the preview draws it, in a tip beside the list (the list's 12-pixel rows stay
// as they are). An item without a portrait, or one that cannot be drawn, shows no tip.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QComboBox;
class QLabel;

namespace pellomir {

class EditorScene;
class TDtxImage;

class ImageListPortraitTip final : public QObject {
public:
    ImageListPortraitTip(EditorScene& scene, QComboBox& list);
    ~ImageListPortraitTip() override;

    // The tip window while it shows a portrait, else null.
    QLabel* Tip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the portrait of the item at `row`, or hides the tip when it has none.
    void ShowFor(int row);
    void Hide();

    EditorScene& scene_;
    // The open list's view and its viewport, whose events are watched; they may still send some
    // while the box is being destroyed, when only the viewport may be looked at.
    QAbstractItemView* view_;
    QPointer<QWidget> viewport_;
    QLabel* tip_ = nullptr;
    int row_ = -1;
    const TDtxImage* shown_ = nullptr;
};

}  // namespace pellomir
