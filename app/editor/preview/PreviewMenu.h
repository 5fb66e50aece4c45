// The preview's context menu, and its one owner: the window hands it the actions it shows, in
// the order it shows them, so no feature adds items of its own and the order never depends on
// the order the features are made in. It opens with the right button over the preview and, from
// any control without a menu of its own, with the Menu key or Shift+F10.
#pragma once

#include <QObject>

#include <vector>

class QAction;
class QWidget;

namespace pellomir {

class PreviewView;

class PreviewMenu final : public QObject {
public:
    // `items`: the menu's actions from top to bottom; a null entry is a separator.
    PreviewMenu(PreviewView& preview, const std::vector<QAction*>& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFromKeyboard();

    PreviewView& preview_;
    QWidget& window_;
};

}  // namespace pellomir
