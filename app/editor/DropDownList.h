// The window's drop-down lists as assistive technology reaches them: an item of a closed list
// can be selected through the accessibility bus (its "Toggle" action), which Qt keeps to the
// list's view; that selection chooses the item, as picking it in the open list does.
#pragma once

class QComboBox;

namespace pellomir {

void ChooseOnSelection(QComboBox& box);

}  // namespace pellomir
