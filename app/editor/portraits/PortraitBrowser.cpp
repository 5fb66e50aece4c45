#include "app/editor/portraits/PortraitBrowser.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "app/editor/base/ErrorBox.h"
#include "app/editor/portraits/PortraitWindow.h"
#include "app/editor/base/WindowPlacement.h"

namespace pellomir {

namespace {

// The least size the browser takes when the screen has no room for more: a column of cells at
// the default height below its filter box, narrow enough for the room left of the editor on a
// 1366-pixel screen.
constexpr QSize kLeastSize(180, 200);
// What it takes where the screen has room: four columns and three rows at the default height.
constexpr QSize kWantedSize(560, 520);

}  // namespace

PortraitBrowser::PortraitBrowser(EditorScene& scene, QWidget& editorWindow,
                                 const std::vector<QPushButton*>& openButtons, const SlotGuard& guard)
    : scene_(scene), editorWindow_(editorWindow), guard_(guard)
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
    // A place the window remembers wins; else it is worked out, and again once the window manager
    // has framed the window, when its title bar and borders are known (until then they are taken
    // to be the editor's).
    if (window_->PlaceRemembered()) {
        KeepFrameOnScreen(*window_);
    } else {
        Place(*window_);
        KeepFrameOnScreen(*window_, [this] { Place(*window_); });
    }
    return *window_;
}

void PortraitBrowser::Place(PortraitWindow& window) const
{
    PlaceNewWindow(window, editorWindow_, kWantedSize, kLeastSize);
}

}  // namespace pellomir
