// The window's drop-down lists: as assistive technology reaches them, and as their open lists show
// their items.
#pragma once

class QComboBox;

namespace pellomir {

// An item of a closed list can be selected through the accessibility bus (its "Toggle" action),
// which Qt keeps to the list's view; that selection chooses the item, as picking it in the open
// list does.
void ChooseOnSelection(QComboBox& box);

// The open list shows each of the items it has room for whole, at the row height the window fixes:
// Qt sizes the list's window without the frame its style draws around the rows, which cuts the
// last one; the window grows by what is missing, inside the screen.
void ShowItemsWhole(QComboBox& box);

}  // namespace pellomir
