/*
 * Keeps the MapOverview in step with the scene: each map change hands it the scene's overview, and
 * each redraw outlines the part of the map the preview shows. The constructor shows the current
 * map at once, so a panel made after a map loaded still shows it.
 */
#include "app/editor/preview/OverviewPanel.h"

#include "app/editor/base/EditorScene.h"
#include "app/editor/preview/MapOverview.h"
#include "app/scene/Preview.h"
#include "formats/D2mOverview.h"

namespace pellomir {

OverviewPanel::OverviewPanel(EditorScene& scene, MapOverview& overview) : scene_(scene), overview_(overview)
{
    scene.SetOverviewSize(overview.width(), overview.height());
    connect(&scene, &EditorScene::MapChanged, this, &OverviewPanel::ShowMap);
    connect(&scene, &EditorScene::Redrawn, this, &OverviewPanel::OutlineShownView);
    ShowMap();
}

void OverviewPanel::ShowMap()
{
    overview_.SetOverview(scene_.Overview());
}

void OverviewPanel::OutlineShownView()
{
    const TD2mOverview* overview = scene_.Overview();
    if (!overview || scene_.ShownBackground().empty()) {
        overview_.SetOutline(QRect());
        return;
    }
    const int32_t x = scene_.ViewX(), y = scene_.ViewY();
    // The view point is the preview's centre; with view x 1000 and a preview 640 wide, map columns
    // 680 to 1319 are converted, less one on the right so both corners lie inside.
    const d2m::Point topLeft = overview->OverviewPoint(x - kPreviewWidth / 2, y - kPreviewHeight / 2);
    const d2m::Point bottomRight = overview->OverviewPoint(x + kPreviewWidth / 2 - 1, y + kPreviewHeight / 2 - 1);
    overview_.SetOutline(QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y)));
}

}  // namespace pellomir
