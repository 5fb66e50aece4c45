#include "app/editor/preview/PreviewMenu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "app/editor/preview/PreviewView.h"

namespace pellomir {

PreviewMenu::PreviewMenu(PreviewView& preview, const std::vector<QAction*>& items)
    : preview_(preview), window_(*preview.window())
{
    for (QAction* item : items) {
        if (!item) {
            item = new QAction(&preview);
            item->setSeparator(true);
        }
        preview.addAction(item);
    }
    preview.setContextMenuPolicy(Qt::ActionsContextMenu);
    // A menu asked for from the keyboard that no control took reaches the window; a drop-down
    // list takes the request without a menu of its own.
    window_.installEventFilter(this);
    for (QComboBox* list : window_.findChildren<QComboBox*>()) list->installEventFilter(this);
}

bool PreviewMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        ShowFromKeyboard();
        return true;
    }
    // Shift+F10 that no control took asks the focused control for its menu, as the Menu key
    // does (the window system turns only that key into a menu request); one without a menu of
    // its own leaves the request to the window, above.
    if (event->type() == QEvent::KeyPress && watched == &window_) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != &window_) focus = &window_;
            const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), key.modifiers());
            QApplication::sendEvent(focus, &request);
            return true;
        }
    }
    return false;
}

// At the preview's top left, where the person sees the picture it acts on.
void PreviewMenu::ShowFromKeyboard()
{
    QMenu menu(&preview_);
    menu.addActions(preview_.actions());
    menu.exec(preview_.mapToGlobal(QPoint(preview_.width() / 8, preview_.height() / 8)));
}

}  // namespace pellomir
