// The preview's word when the window has no game folder: over the empty preview, where a writer
// looks first, it says what is missing (maps, portraits, or both) and the ways to give a folder,
// until a redraw shows a map there.
#pragma once

#include <QObject>

class QLabel;
class QWidget;

namespace pellomir {

class EditorScene;
class Scenario;

class GameFolderNote final : public QObject {
public:
    GameFolderNote(EditorScene& scene, const Scenario& scenario, QWidget& preview);

private:
    EditorScene& scene_;
    QLabel* note_;  // owned by the preview
};

}  // namespace pellomir
