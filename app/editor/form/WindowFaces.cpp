#include "app/editor/form/WindowFaces.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <optional>

namespace pellomir {

namespace {

constexpr int kFacePixels = 12;
constexpr int kNarrowestStretch = 70;

// The face asked for by name when it is installed, else its stand-in. Asking for a missing face
// would cost a search through fontconfig's fallbacks for every font the window loads, and
// fontconfig answers every unknown name with its default face, so Qt would never reach a
// substitute on its own. Neither installed: both names, and fontconfig's best guess.
// Text is not shaped (scripts that cannot do without still are): the controls draw plain runs
// of glyphs, without kerning or ligatures, so every character keeps its own advance and the
// labels' texts keep the widths the pages are laid out for.
//
// Which names to ask for is settled once per face: each question goes through fontconfig's
// substitutions, and the window asks for its face several times on its way to the first picture.
QFont FaceWithStandIn(const char* face, const char* standIn, std::optional<QStringList>& families)
{
    const QString faceName = QString::fromUtf8(face), standInName = QString::fromUtf8(standIn);
    if (!families) {
        if (QFontDatabase::hasFamily(faceName))
            families = QStringList{faceName};
        else if (QFontDatabase::hasFamily(standInName))
            families = QStringList{standInName};
        else
            families = QStringList{faceName, standInName};
    }
    QFont font;
    font.setFamilies(*families);
    font.setPixelSize(kFacePixels);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

QFont WindowFace()
{
    static std::optional<QStringList> families;
    return FaceWithStandIn("ＭＳ Ｐゴシック", "IPAPGothic", families);
}

QFont MemoFace()
{
    static std::optional<QStringList> families;
    return FaceWithStandIn("ＭＳ ゴシック", "IPAGothic", families);
}

// Labels keep the size their text has in the face the window asks for; the stand-in's Latin
// letters are wider. The labels that need it share one stretch, the narrowest any of them
// needs: letters alike in every label, and one font to load rather than one per label.
void NarrowToFit(const QList<QLabel*>& labels)
{
    QList<QLabel*> tooWide;
    int stretch = 100;
    for (QLabel* label : labels) {
        const int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (width <= label->width()) continue;
        tooWide.push_back(label);
        // Advances shrink about in proportion to the stretch, so the first try should fit.
        stretch = std::min(stretch, std::max(kNarrowestStretch, 100 * label->width() / width));
    }
    if (tooWide.isEmpty()) return;
    QFont narrowed = tooWide.front()->font();
    const auto allFit = [&] {
        narrowed.setStretch(stretch);
        const QFontMetrics metrics(narrowed);
        return std::all_of(tooWide.begin(), tooWide.end(), [&](const QLabel* label) {
            return metrics.horizontalAdvance(label->text()) <= label->width();
        });
    };
    while (!allFit() && stretch > kNarrowestStretch) --stretch;
    for (QLabel* label : tooWide) label->setFont(narrowed);
}

}  // namespace pellomir
