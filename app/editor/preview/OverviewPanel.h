// The map overview on the map page: the shown map drawn small, with the rectangle of the map
// the preview shows outlined after each redraw.
#pragma once

#include <QObject>

namespace pellomir {

class EditorScene;
class MapOverview;

class OverviewPanel final : public QObject {
public:
    OverviewPanel(EditorScene& scene, MapOverview& overview);

private:
    void ShowMap();
    void OutlineShownView();

    EditorScene& scene_;
    MapOverview& overview_;
};

}  // namespace pellomir
