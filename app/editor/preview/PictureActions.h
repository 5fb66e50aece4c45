// The picture to share: "Copy picture" puts the preview on the clipboard, "Save picture…" writes
// it as a PNG that carries the commands of the scene it shows. The window puts both in the
// preview's context menu (PreviewMenu).
#pragma once

#include <QObject>

#include <string>

class QAction;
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

    QAction* CopyAction() const { return copy_; }
    QAction* SaveAction() const { return save_; }

private:
    void Copy();
    void SaveAs();

    EditorScene& scene_;
    QWidget& window_;
    QAction* copy_;
    QAction* save_;
};

}  // namespace pellomir
