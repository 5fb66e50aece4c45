#include "app/editor/preview/GameFolderNote.h"

#include <QLabel>
#include <QWidget>

#include "app/editor/base/EditorScene.h"
#include "platform/Directory.h"
#include "scenario/FindGamePath.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

constexpr int kMargin = 8;

// What is missing without a folder, and which of the start-up's two questions would have given it.
QString WhatIsMissing(bool maps, bool images)
{
    if (maps && images) return QStringLiteral("The game was not found: there are no maps and no portraits to show.");
    if (maps) return QStringLiteral("No maps are listed: the second question at start-up named no game folder.");
    return QStringLiteral("No portraits and no dialogue window: the first question at start-up named no game folder.");
}

}  // namespace

GameFolderNote::GameFolderNote(EditorScene& scene, const Scenario& scenario, QWidget& preview)
    : scene_(scene), note_(new QLabel(&preview))
{
    const bool noMaps = scene.GamePath().empty() || !DirectoryExists(scene.GamePath());
    const bool noImages = scenario.DtxCatalogue() == nullptr;
    note_->setObjectName(QStringLiteral("lblNoGameFolder"));
    note_->hide();
    if (!noMaps && !noImages) return;
    note_->setText(WhatIsMissing(noMaps, noImages) + QLatin1Char('\n') + QString::fromUtf8(NoGameFolderAdvice) + QLatin1Char('.'));
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The preview's drag, wheel and menu work through it.
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(40, 40, 40, 200); padding: 6px; }"));
    const int width = preview.width() - 2 * kMargin;
    note_->setGeometry(kMargin, kMargin, width, note_->heightForWidth(width));
    note_->show();
    // Once the preview shows a map, the map is what the writer looks at.
    connect(&scene_, &EditorScene::Redrawn, this, [this] {
        if (!scene_.ShownBackground().empty()) note_->hide();
    });
}

}  // namespace pellomir
