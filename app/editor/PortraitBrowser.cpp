#include "app/editor/PortraitBrowser.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "app/editor/ErrorBox.h"
#include "app/editor/PortraitWindow.h"
#include "app/editor/WindowPlacement.h"

namespace pellomir {

namespace {

// The least size the browser takes when the screen has no room for more: a row of cells at the
// default height below its size slider, or a column of them.
constexpr QSize kLeastSize(240, 200);

}  // namespace

PortraitBrowser::PortraitBrowser(EditorScene& scene, QWidget& editorWindow,
                                 const std::vector<QPushButton*>& openButtons, const SlotGuard& guard,
                                 ScriptWindowOf scriptWindow)
    : scene_(scene), editorWindow_(editorWindow), guard_(guard), scriptWindow_(std::move(scriptWindow))
{
    const auto open = [this] { guard_([this] { Open(); }); };
    for (QPushButton* button : openButtons) connect(button, &QPushButton::clicked, this, open);
    // From any window of the program (the script window and the browser included), unless a
    // dialog holds the program.
    auto* key = new QAction(QStringLiteral("Portraits…"), &editorWindow);
    key->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    key->setShortcutContext(Qt::ApplicationShortcut);
    connect(key, &QAction::triggered, this, open);
    editorWindow.addAction(key);
}

PortraitBrowser::~PortraitBrowser() = default;

void PortraitBrowser::Open()
{
    PortraitWindow& window = MakeWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

PortraitWindow& PortraitBrowser::MakeWindow()
{
    if (window_) return *window_;
    window_ = std::make_unique<PortraitWindow>(scene_, guard_, [this] {
        editorWindow_.raise();
        editorWindow_.activateWindow();
    });
    // The program ends with the editor window, whether the browser is open or not.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    if (!window_->PlaceRemembered()) Place(*window_);
    return *window_;
}

void PortraitBrowser::Place(PortraitWindow& window) const
{
    const QScreen* screen = editorWindow_.screen() ? editorWindow_.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The browser's frame is not known before it is shown: the editor's frame stands in for it.
    const QRect editor = editorWindow_.frameGeometry();
    const QMargins frame(editorWindow_.geometry().left() - editor.left(), editorWindow_.geometry().top() - editor.top(),
                         editor.right() - editorWindow_.geometry().right(),
                         editor.bottom() - editorWindow_.geometry().bottom());
    const QSize margins(frame.left() + frame.right(), frame.top() + frame.bottom());
    std::vector<QRect> keepInSight{editor};
    if (QWidget* script = scriptWindow_ ? scriptWindow_() : nullptr; script && script->isVisible())
        keepInSight.push_back(script->frameGeometry());
    const QRect place =
        PlaceLeastCovering(window.size() + margins, kLeastSize + margins, screen->availableGeometry(), keepInSight);
    window.resize(place.size() - margins);
    window.move(place.topLeft());
}

}  // namespace pellomir
