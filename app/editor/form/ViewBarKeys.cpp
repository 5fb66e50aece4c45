#include "app/editor/form/ViewBarKeys.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTabWidget>

namespace pellomir {

namespace {

// Left and Up by the arrow step back, Right and Down forward, Page Up and Page Down by the page
// step, Home and End to the ends. (Qt turns a horizontal bar's arrow keys round.)
QAbstractSlider::SliderAction ActionOfKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up: return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
    case Qt::Key_Down: return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
    default: return QAbstractSlider::SliderNoAction;
    }
}

// +1 for the next page, -1 for the previous one, 0 for no page key.
int PageStepOfKey(const QKeyEvent& key)
{
    if (!(key.modifiers() & Qt::ControlModifier)) return 0;
    switch (key.key()) {
    case Qt::Key_Tab: return (key.modifiers() & Qt::ShiftModifier) ? -1 : 1;
    case Qt::Key_Backtab: return -1;
    case Qt::Key_PageDown: return 1;
    case Qt::Key_PageUp: return -1;
    default: return 0;
    }
}

}  // namespace

ViewBarKeys::ViewBarKeys(QScrollBar& horizontal, QScrollBar& vertical, QTabWidget& pages) : pages_(pages)
{
    for (QScrollBar* bar : {&horizontal, &vertical}) {
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->installEventFilter(this);
    }
}

bool ViewBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (const int step = PageStepOfKey(key)) {
        const int count = pages_.count();
        if (count > 1) pages_.setCurrentIndex((pages_.currentIndex() + step + count) % count);
        return true;
    }
    const QAbstractSlider::SliderAction action = ActionOfKey(key.key());
    if (action == QAbstractSlider::SliderNoAction) return false;
    static_cast<QScrollBar*>(watched)->triggerAction(action);
    return true;
}

}  // namespace pellomir
