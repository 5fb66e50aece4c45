// The picture to share: "Copy picture" puts the preview on the clipboard, "Save picture…" writes
// it as a PNG that carries the commands of the scene it shows. Both are the preview's context
// menu, opened by the right button over it or, from any control without a menu of its own, by
// the Menu key or Shift+F10.
#pragma once

#include <QObject>

#include <string>

class QMenu;
class QWidget;

namespace pellomir {

class EditorScene;
class PreviewView;
class SlotGuard;

class PictureActions final : public QObject {
public:
    PictureActions(EditorScene& scene, PreviewView& preview, const SlotGuard& guard);

    // The preview as a PNG with the commands of its scene. Raises the writer's message.
    static void Save(const EditorScene& scene, const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Copy();
    void SaveAs();
    void ShowMenuFromKeyboard();

    EditorScene& scene_;
    PreviewView& preview_;
    QWidget& window_;
};

}  // namespace pellomir
