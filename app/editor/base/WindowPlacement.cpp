/*
 * Works out frame rectangles for new windows and keeps frames inside the screen. PlaceNewWindow
 * collects the editor's frame, the frames of other visible windows and dialogs, and the editor
 * areas to leave in sight. It turns client sizes into frame sizes with the known margins, then
 * lets PlaceLeastCovering score candidate rectangles: first by covered keep-clear area, then by
 * covered window area, then by size. KeepFrameOnScreen fits a window at once. While no frame
 * margins are known yet, it also leaves a FrameWatch, which waits for the window manager's frame,
 * runs the optional placing callback and fits again.
 */
#include "app/editor/base/WindowPlacement.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>

namespace pellomir {

namespace {

// Pixels left between a placed window and a neighbour, and above keep-clear areas.
constexpr int kGap = 8;

// Keeps a window's frame inside the screen once more when the window manager has framed it, for
// a few seconds after it was shown; a window the person moves later is theirs to place.
class FrameWatch final : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void()> place)
        : QObject(&window), window_(window), place_(std::move(place))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_) return false;
        // The five-second limit starts at the first Show; until then the watch waits without
        // limit. Any event after it expires deletes the watch without acting.
        if (event->type() == QEvent::Show && deadline_.isForever()) deadline_.setRemainingTime(5000);
        if (deadline_.hasExpired()) {
            deleteLater();
            return false;
        }
        const QEvent::Type type = event->type();
        // Non-null margins mean the window is framed; the filter comes off first so the moves and
        // resizes that follow don't come back here.
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)
            && !FrameMarginsOf(window_).isNull()) {
            window_.removeEventFilter(this);
            deleteLater();
            if (place_) place_();
            Fit(window_);
        }
        return false;
    }

    static void Fit(QWidget& window)
    {
        const QScreen* screen = window.screen();
        if (!screen) return;
        const QMargins margins = FrameMarginsOf(window);
        const QRect frame = window.geometry().marginsAdded(margins);
        const QRect inside = FrameInside(frame, screen->availableGeometry());
        if (inside == frame) return;
        // A window that cannot shrink (a fixed layout) keeps its size and its top left in sight.
        const QSize client = inside.size().shrunkBy(margins).expandedTo(window.minimumSize());
        if (client != window.size()) window.resize(client);
        window.move(inside.topLeft());
    }

private:
    QWidget& window_;
    std::function<void()> place_;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};  // runs from the window's first showing
};

int64_t Area(const QRect& rect)
{
    // 64 bits keep large areas from overflowing; an empty intersection counts as 0.
    return rect.isEmpty() ? 0 : int64_t{rect.width()} * rect.height();
}

// `rect` moved (not resized) as little as it takes to lie inside `area`; a rectangle larger than
// the area keeps its top left in sight.
QRect MovedInside(QRect rect, const QRect& area)
{
    // Area 0..1919 wide: a 300-wide rect at 1800 moves to min(1800, 1920-300)=1620. A 2500-wide
    // one gets max(0, -580)=0.
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

}  // namespace

QRect PlaceLeastCovering(QSize wanted, QSize least, const QRect& available, const std::vector<QRect>& others,
                         const std::vector<QRect>& keepClear)
{
    // Keeps least no larger than wanted, so the low bound passed to std::clamp in fit never
    // exceeds the high one.
    wanted = wanted.boundedTo(available.size());
    least = least.boundedTo(wanted);
    const auto fit = [](int room, int low, int high) { return std::clamp(room, low, high); };

    std::vector<QRect> candidates;
    // 1. Beside a window, on its free side.
    for (const QRect& window : others) {
        if (window.isEmpty()) continue;
        const int tall = std::min(available.height(), std::max(wanted.height(), window.height()));
        const int wide = std::min(available.width(), std::max(wanted.width(), window.width()));
        // Window left at 500, screen left 0, least 300, wanted 600 gives a room of 492, a width of
        // 492 and x=0. A room under least gives a candidate that MovedInside later pushes onto the
        // window.
        const int leftWidth = fit(window.left() - kGap - available.left(), least.width(), wanted.width());
        candidates.emplace_back(window.left() - kGap - leftWidth, window.top(), leftWidth, tall);
        const int rightWidth = fit(available.right() - window.right() - kGap, least.width(), wanted.width());
        candidates.emplace_back(window.right() + 1 + kGap, window.top(), rightWidth, tall);
        const int belowHeight = fit(available.bottom() - window.bottom() - kGap, least.height(), wanted.height());
        candidates.emplace_back(window.left(), window.bottom() + 1 + kGap, wide, belowHeight);
        const int aboveHeight = fit(window.top() - kGap - available.top(), least.height(), wanted.height());
        candidates.emplace_back(window.left(), window.top() - kGap - aboveHeight, wide, aboveHeight);
    }
    // Only when every other rectangle is empty: the wanted size centred on the screen.
    if (candidates.empty()) {
        QRect centred(QPoint(), wanted);
        centred.moveCenter(available.center());
        return MovedInside(centred, available);
    }
    // 2. Where no side has room: the least size (and the wanted one in either direction) at the
    // screen's edges, beside and along the windows, and above what must stay clear.
    std::vector<int> xs{available.left(), available.right() + 1};
    // Edges for the second step: the screen's edges, each window's own edges and those one gap
    // outside them, and one gap above each keep-clear area.
    std::vector<int> ys{available.top(), available.bottom() + 1};
    for (const QRect& window : others) {
        xs.insert(xs.end(), {window.left() - kGap, window.right() + 1 + kGap, window.left(), window.right() + 1});
        ys.insert(ys.end(), {window.top() - kGap, window.bottom() + 1 + kGap, window.top(), window.bottom() + 1});
    }
    for (const QRect& clear : keepClear) ys.push_back(clear.top() - kGap);
    // Each of the three sizes is tried with each of its four corners on every x/y pair.
    for (const QSize size : {least, QSize(least.width(), wanted.height()), QSize(wanted.width(), least.height())})
        for (const int x : xs)
            for (const int y : ys)
                for (const QPoint corner : {QPoint(x, y), QPoint(x - size.width(), y), QPoint(x, y - size.height()),
                                            QPoint(x - size.width(), y - size.height())})
                    candidates.emplace_back(corner, size);

    const auto coveredOf = [](const QRect& place, const std::vector<QRect>& rects) {
        int64_t covered = 0;
        for (const QRect& rect : rects) covered += Area(place.intersected(rect));
        return covered;
    };
    QRect best;
    int64_t bestClear = 0;
    int64_t bestCovered = 0;
    for (QRect candidate : candidates) {
        // Each candidate is cut to the screen's size and moved inside it, so the winner always
        // lies within available.
        candidate.setSize(candidate.size().boundedTo(available.size()));
        candidate = MovedInside(candidate, available);
        const int64_t clear = coveredOf(candidate, keepClear);
        const int64_t covered = coveredOf(candidate, others);
        // The comparisons are strict, so a tie keeps the earlier candidate: step-one places, and
        // the editor's sides first, beat later grid places of equal score.
        const bool better = best.isNull() || clear < bestClear || (clear == bestClear && covered < bestCovered)
            || (clear == bestClear && covered == bestCovered && Area(candidate) > Area(best));
        if (better) {
            best = candidate;
            bestClear = clear;
            bestCovered = covered;
        }
    }
    return best;
}

QRect FrameInside(const QRect& frame, const QRect& room)
{
    // Shrinks only a frame larger than the room, then clamps its corner as MovedInside does.
    const int width = std::min(frame.width(), room.width());
    const int height = std::min(frame.height(), room.height());
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - width));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - height));
    return {x, y, width, height};
}

QMargins FrameMarginsOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    // A widget not yet shown has no window handle, hence no margins.
    return handle ? handle->frameMargins() : QMargins();
}

std::vector<QRect> EditorKeepClear(const QWidget& editor)
{
    // The dialogue window's frame and the name and portrait just above it.
    constexpr int kDialogueBand = 160;
    std::vector<QRect> clear;
    // Looked up by object name; a child that is not found adds no area.
    if (const QWidget* preview = editor.findChild<QWidget*>(QStringLiteral("imgMain"))) {
        const QRect shown(preview->mapToGlobal(QPoint(0, 0)), preview->size());
        // Keeps only the bottom 160 pixels of the preview: one 480 tall loses its top 320, and a
        // shorter one is kept whole.
        clear.push_back(shown.adjusted(0, std::max(0, shown.height() - kDialogueBand), 0, 0));
    }
    if (const QWidget* controls = editor.findChild<QWidget*>(QStringLiteral("pcMain")))
        clear.emplace_back(controls->mapToGlobal(QPoint(0, 0)), controls->size());
    return clear;
}

void PlaceNewWindow(QWidget& window, const QWidget& editor, QSize wanted, QSize least)
{
    // With no screen at all, the window is left where it is.
    const QScreen* screen = editor.screen() ? editor.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QMargins frame = FrameMarginsOf(window);
    // An unframed window has null margins, so the editor's margins stand in as an estimate.
    if (frame.isNull()) frame = FrameMarginsOf(editor);
    const QSize grow(frame.left() + frame.right(), frame.top() + frame.bottom());
    // Never smaller than its layout allows.
    least = least.expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
    wanted = wanted.expandedTo(least);
    // The editor comes first, so its side places are tried first and win ties.
    std::vector<QRect> others{editor.frameGeometry()};
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || top == &editor || !top->isVisible()) continue;
        // Only plain windows and dialogs count as others.
        if (top->windowType() != Qt::Window && top->windowType() != Qt::Dialog) continue;
        others.push_back(top->frameGeometry());
    }
    // Margins of 1,30,1,1 make grow (2,31), so a wanted client size of 600x400 is placed as a
    // 602x431 frame.
    const QRect place = PlaceLeastCovering(wanted + grow, least + grow, screen->availableGeometry(), others,
                                           EditorKeepClear(editor));
    window.resize(place.size() - grow);
    // For a top-level widget, move() sets the frame's position, so the frame's corner is used as
    // is.
    window.move(place.topLeft());
}

void KeepFrameOnScreen(QWidget& window, std::function<void()> placeWhenFramed)
{
    FrameWatch::Fit(window);
    // The watch is a child of the window and deletes itself once it has acted or its time is up.
    if (FrameMarginsOf(window).isNull()) new FrameWatch(window, std::move(placeWhenFramed));
}

}  // namespace pellomir
