/*
 * Finds the box a portrait covers by drawing it into a preview-sized 16-bit surface twice, on
 * black and on white, then cuts that box out as a 32-bit image. PortraitPicture widens the box up
 * to the portrait's display top, and PortraitThumbnail scales it down. PortraitThumbnails walks a
 * borrowed list on a zero-interval timer, making pictures for about 4 ms per timeout and emitting
 * Made with each item's list index. It emits Finished once the list runs out. Start swaps in a new
 * list from index 0, and Stop empties it.
 */
#include "app/editor/base/PortraitThumbnails.h"

#include <QRect>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "app/scene/Preview.h"
#include "formats/Dtx.h"
#include "platform/Int32.h"
#include "platform/Surface16.h"

namespace pellomir {

namespace {

// A slice of work between two looks at the window's events: well under a frame.
constexpr auto kSlice = std::chrono::milliseconds(4);

}  // namespace

namespace {

// The portrait drawn as the preview draws it, and the box of what it covers (empty when nothing).
struct DrawnPortrait {
    Surface16 surface{kPreviewWidth, kPreviewHeight};
    QRect covered;

    QImage Cut(const QRect& box) const
    {
        // The QImage only wraps the surface's pixels; copy() gives the result its own data before
        // the surface goes away.
        const QImage drawn(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                           static_cast<qsizetype>(surface.BytesPerLine()), QImage::Format_RGB16);
        return drawn.copy(box).convertToFormat(QImage::Format_RGB32);
    }
};

DrawnPortrait DrawPortrait(const TDtxImage& image)
{
    // Drawn on black and on white: a pixel the portrait covers differs from one of them, also
    // where it blends into what is below.
    DrawnPortrait portrait;
    Surface16& onBlack = portrait.surface;
    Surface16 onWhite(kPreviewWidth, kPreviewHeight);
    onWhite.Fill(0xFFFF);
    // Puts the image's bottom row on the surface's bottom edge, with the difference taken in 64
    // bits.
    const int32_t top = Wrap32(int64_t{kPreviewHeight} - image.DisplayHeight());
    image.Draw(0, top, onBlack, true);
    image.Draw(0, top, onWhite, true);

    // Bounds start inverted so the first covered pixel sets all four; right still at -1 afterwards
    // means nothing was covered.
    int left = kPreviewWidth, right = -1, upper = kPreviewHeight, lower = -1;
    for (int32_t y = 0; y < kPreviewHeight; ++y) {
        const uint16_t* black = onBlack.Row(y);
        const uint16_t* white = onWhite.Row(y);
        for (int32_t x = 0; x < kPreviewWidth; ++x) {
            // Only a pixel left unchanged on both surfaces is uncovered; a blended pixel changes
            // at least one of them.
            if (black[x] == 0 && white[x] == 0xFFFF) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            upper = std::min(upper, y);
            lower = std::max(lower, y);
        }
    }
    // The two-corner QRect is inclusive, so a single covered pixel at (3,5) gives a 1x1 box.
    if (right >= 0) portrait.covered = QRect(QPoint(left, upper), QPoint(right, lower));
    return portrait;
}

}  // namespace

QImage PortraitPicture(const TDtxImage& image)
{
    const DrawnPortrait portrait = DrawPortrait(image);
    if (portrait.covered.isEmpty()) return {};
    QRect box = portrait.covered;
    const int64_t displayTop = int64_t{kPreviewHeight} - image.DisplayHeight();
    // With a display top of 160 and a first covered row of 170, the box starts at 160. A negative
    // display top (taller than the preview) leaves the box as covered.
    if (displayTop >= 0 && displayTop < box.top()) box.setTop(static_cast<int>(displayTop));
    return portrait.Cut(box);
}

QImage PortraitThumbnail(const TDtxImage& image, QSize size)
{
    const DrawnPortrait portrait = DrawPortrait(image);
    if (portrait.covered.isEmpty()) return {};
    return portrait.Cut(portrait.covered).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

PortraitThumbnails::PortraitThumbnails(QSize size, QObject* parent)
    : PortraitThumbnails([size](const TDtxImage& image) { return PortraitThumbnail(image, size); }, parent)
{
}

PortraitThumbnails::PortraitThumbnails(Maker make, QObject* parent)
    : QObject(parent), make_(std::move(make)), timer_(new QTimer(this))
{
    // Interval 0 fires whenever the event loop is idle, so each slice runs between the window's
    // other events.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { MakeSome(); });
}

void PortraitThumbnails::Start(std::vector<const TDtxImage*> images)
{
    // If a run is under way, its next timeout simply carries on with the new list.
    images_ = std::move(images);
    next_ = 0;
    timer_->start();
}

void PortraitThumbnails::Stop()
{
    timer_->stop();
    images_.clear();
    next_ = 0;
}

bool PortraitThumbnails::Running() const
{
    return timer_->isActive();
}

void PortraitThumbnails::MakeSome()
{
    // The deadline is checked after each item, so one slow picture still gets made before the
    // slice ends.
    const auto until = std::chrono::steady_clock::now() + kSlice;
    while (next_ < images_.size()) {
        // Taken before the increment: Made reports the position in the list given to Start,
        // nullptr entries counted.
        const int index = static_cast<int>(next_);
        const TDtxImage* image = images_[next_++];
        if (image != nullptr) {
            QImage thumbnail;
            try {
                thumbnail = make_(*image);
            } catch (...) {
                // A portrait that cannot be drawn simply has no picture.
            }
            if (!thumbnail.isNull()) emit Made(index, thumbnail);
        }
        // Returning leaves the timer running; the next timeout resumes at next_.
        if (std::chrono::steady_clock::now() >= until) return;
    }
    // Also reached on the first timeout after Start with an empty list, which then reports only
    // Finished.
    timer_->stop();
    emit Finished();
}

}  // namespace pellomir
