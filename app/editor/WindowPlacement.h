// Where a window of the program first opens: inside the screen's available area, covering as
// little as it can of the windows the writer keeps working in.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace pellomir {

// The frame rectangle for a new window that would like to be `wanted` large and can do with
// `least`: beside one of `keepInSight` (the first is the main one), as long as that window on its
// side and as wide as it below or above, where that covers the least of them, within `available`.
// Among places that cover as little, the larger window wins, then the place beside an earlier
// window, on its right, left, below and above, in that order.
QRect PlaceLeastCovering(QSize wanted, QSize least, const QRect& available, const std::vector<QRect>& keepInSight);

}  // namespace pellomir
