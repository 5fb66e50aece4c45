#include "app/editor/DropDownList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>

namespace pellomir {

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

}  // namespace pellomir
