#include "app/editor/form/DropDownList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace pellomir {

namespace {

// Grows the open list's window until the rows it shows fit whole, once each time it opens (after
// Qt has laid it out).
class WholeRows final : public QObject {
public:
    explicit WholeRows(QComboBox& box) : QObject(&box), box_(box) { box.view()->window()->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == box_.view()->window())
            QTimer::singleShot(0, this, [this] { Fit(); });
        return false;
    }

    // The height the rows shown lack in the list's viewport.
    static int Missing(const QComboBox& box)
    {
        const QAbstractItemView& view = *box.view();
        const int rows = std::min(box.count(), box.maxVisibleItems());
        int needed = 0;
        for (int row = 0; row < rows; ++row) needed += view.sizeHintForRow(row);
        return std::max(0, needed - view.viewport()->height());
    }

private:
    void Fit()
    {
        QWidget* popup = box_.view()->window();
        if (!popup->isVisible()) return;
        const int missing = Missing(box_);
        if (missing == 0) return;
        QRect frame = popup->geometry();
        frame.setHeight(frame.height() + missing);
        if (const QScreen* screen = popup->screen()) {
            const QRect room = screen->availableGeometry();
            if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
            if (frame.top() < room.top()) frame.moveTop(room.top());
        }
        popup->setGeometry(frame);
    }

    QComboBox& box_;
};

}  // namespace

void ChooseOnSelection(QComboBox& box)
{
    QAbstractItemView* list = box.view();
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &box,
                     [&box, list](const QItemSelection& selected) {
                         // In the open list the selection follows the pointer; the choice is the click.
                         if (list->isVisible() || selected.indexes().isEmpty()) return;
                         const int row = selected.indexes().first().row();
                         if (row != box.currentIndex()) box.setCurrentIndex(row);
                     });
}

void ShowItemsWhole(QComboBox& box)
{
    new WholeRows(box);
}

}  // namespace pellomir
