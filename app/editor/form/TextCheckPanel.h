// The text check beside the memo: how many lines the text fills in the dialogue window, which
// of them the window cuts off, and characters the game cannot show, as the name and the text
// change. Screen readers read what it says: its accessible name is its text.
#pragma once

#include <QObject>

class QLabel;

namespace pellomir {

class EditorScene;

class TextCheckPanel final : public QObject {
public:
    TextCheckPanel(EditorScene& scene, QLabel& label);

private:
    void Update();

    EditorScene& scene_;
    QLabel& label_;
};

}  // namespace pellomir
