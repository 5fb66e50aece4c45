// The faces the editor window asks for by name, with the installed faces that stand in for
// them, and the narrowing that keeps the labels' text inside their boxes in a stand-in.
#pragma once

#include <QFont>
#include <QList>

class QLabel;

namespace pellomir {

// The window's face, "ＭＳ Ｐゴシック" at 12 pixels, or IPAPGothic in its place.
QFont WindowFace();
// The text memo's face, "ＭＳ ゴシック" at 12 pixels, or IPAGothic in its place.
QFont MemoFace();

// Narrows the text of the labels that would be cut off until it fits their boxes.
void NarrowToFit(const QList<QLabel*>& labels);

}  // namespace pellomir
