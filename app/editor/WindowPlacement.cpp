#include "app/editor/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace pellomir {

namespace {

// The space left between two windows, as between the editor and the script window.
constexpr int kGap = 8;

int64_t Area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : int64_t{rect.width()} * rect.height();
}

// `rect` moved (not resized) as little as it takes to lie inside `area`; a rectangle larger than
// the area keeps its top left in sight.
QRect MovedInside(QRect rect, const QRect& area)
{
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

}  // namespace

QRect PlaceLeastCovering(QSize wanted, QSize least, const QRect& available, const std::vector<QRect>& keepInSight)
{
    wanted = wanted.boundedTo(available.size());
    least = least.boundedTo(wanted);
    // As large as the room beside a window allows, between the least and the wanted size.
    const auto fit = [&](int room, int low, int high) { return std::clamp(room, low, high); };

    // Beside a window, as long (or as wide) as it where the screen has room, so that the new
    // window lines up with it.
    std::vector<QRect> candidates;
    for (const QRect& window : keepInSight) {
        if (window.isEmpty()) continue;
        const int tall = std::min(available.height(), std::max(wanted.height(), window.height()));
        const int wide = std::min(available.width(), std::max(wanted.width(), window.width()));
        const int rightWidth = fit(available.right() - window.right() - kGap, least.width(), wanted.width());
        candidates.emplace_back(window.right() + 1 + kGap, window.top(), rightWidth, tall);
        const int leftWidth = fit(window.left() - kGap - available.left(), least.width(), wanted.width());
        candidates.emplace_back(window.left() - kGap - leftWidth, window.top(), leftWidth, tall);
        const int belowHeight = fit(available.bottom() - window.bottom() - kGap, least.height(), wanted.height());
        candidates.emplace_back(window.left(), window.bottom() + 1 + kGap, wide, belowHeight);
        const int aboveHeight = fit(window.top() - kGap - available.top(), least.height(), wanted.height());
        candidates.emplace_back(window.left(), window.top() - kGap - aboveHeight, wide, aboveHeight);
    }
    if (candidates.empty()) {
        QRect centred(QPoint(), wanted);
        centred.moveCenter(available.center());
        return centred;
    }

    QRect best;
    int64_t bestCovered = 0;
    for (QRect candidate : candidates) {
        candidate = MovedInside(candidate, available);
        int64_t covered = 0;
        for (const QRect& window : keepInSight) covered += Area(candidate.intersected(window));
        const bool better = best.isNull() || covered < bestCovered
            || (covered == bestCovered && Area(candidate) > Area(best));
        if (better) {
            best = candidate;
            bestCovered = covered;
        }
    }
    return best;
}

}  // namespace pellomir
