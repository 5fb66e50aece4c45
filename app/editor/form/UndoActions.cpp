/*
 * Builds window-wide Undo and Redo actions that call the scene through the guard. Each action's
 * enabled state follows the scene's undo stack. Any focus change in the application ends the
 * current step.
 */
#include "app/editor/form/UndoActions.h"

#include <QAction>
#include <QApplication>
#include <QUndoStack>
#include <QWidget>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"

namespace pellomir {

UndoActions::UndoActions(EditorScene& scene, QWidget& window, const SlotGuard& guard)
    : scene_(scene)
{
    QUndoStack& stack = scene.UndoStack();
    auto* undo = new QAction(QStringLiteral("Undo"), &window);
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    // The stack's signals report only changes, so the starting state is read here.
    undo->setEnabled(stack.canUndo());
    connect(undo, &QAction::triggered, this, [this, &guard] { guard([this] { scene_.Undo(); }); });
    connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);

    auto* redo = new QAction(QStringLiteral("Redo"), &window);
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    redo->setEnabled(stack.canRedo());
    connect(redo, &QAction::triggered, this, [this, &guard] { guard([this] { scene_.Redo(); }); });
    connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);

    // Window context lets the keys work from any control. The actions must also be added to the
    // window, below, for their shortcuts to fire.
    for (QAction* action : {undo, redo}) action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(undo);
    window.addAction(redo);

    undo_ = undo;
    redo_ = redo;

    // Typing in one box is one step until another control is used.
    connect(qApp, &QApplication::focusChanged, this, [this] { scene_.EndStep(); });
}

}  // namespace pellomir
