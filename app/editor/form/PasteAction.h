// Paste (the two Paste buttons and Ctrl+Shift+V): each line of the clipboard that is a
// background or a dialogue command is applied to the scene, and the preview is redrawn; a line
// that cannot be used changes nothing and is named in one message after the rest were applied.
// The whole paste is one undo step.
#pragma once

#include <QObject>

#include <vector>

class QPushButton;
class QWidget;

namespace pellomir {

class EditorScene;
class SlotGuard;

class PasteAction final : public QObject {
public:
    PasteAction(EditorScene& scene, QWidget& window, const std::vector<QPushButton*>& buttons, const SlotGuard& guard);

private:
    void Paste();

    EditorScene& scene_;
};

}  // namespace pellomir
