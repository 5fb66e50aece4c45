/*
 * Each portrait is drawn twice on preview-sized surfaces, once on black and once on white, and the
 * box of pixels that differ from both backgrounds is cut out and scaled to a thumbnail.
 * PortraitThumbnails runs a zero-interval timer whose timeouts call MakeSome. Each call makes
 * pictures in list order until its time slice is spent, reporting each through Made, and emits
 * Finished once the list is done. Start replaces the list and starts over; Stop drops it. The
 * image pointers are only borrowed, so they must stay alive until Finished or Stop.
 */
#include "app/editor/PortraitThumbnails.h"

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

QImage PortraitThumbnail(const TDtxImage& image, QSize size)
{
    // Drawn on black and on white: a pixel the portrait covers differs from one of them, also
    // where it blends into what is below.
    Surface16 onBlack(kPreviewWidth, kPreviewHeight);
    Surface16 onWhite(kPreviewWidth, kPreviewHeight);
    onWhite.Fill(0xFFFF);
    // The portrait's bottom row lands on the surface's bottom row.
    const int32_t top = Wrap32(int64_t{kPreviewHeight} - image.DisplayHeight());
    image.Draw(0, top, onBlack, true);
    image.Draw(0, top, onWhite, true);

    // These start outside the surface so that the first covered pixel sets all four; if right is
    // still -1 after the loop, nothing was covered.
    int left = kPreviewWidth, right = -1, upper = kPreviewHeight, lower = -1;
    for (int32_t y = 0; y < kPreviewHeight; ++y) {
        const uint16_t* black = onBlack.Row(y);
        const uint16_t* white = onWhite.Row(y);
        for (int32_t x = 0; x < kPreviewWidth; ++x) {
            // A pixel counts as covered when it differs on either surface, so even a portrait
            // pixel that is exactly black still counts, because it differs on white.
            if (black[x] == 0 && white[x] == 0xFFFF) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            upper = std::min(upper, y);
            lower = std::max(lower, y);
        }
    }
    if (right < 0) return {};
    // This wraps onBlack's memory without copying it; copy() below makes its own buffer before
    // onBlack goes out of scope.
    const QImage drawn(reinterpret_cast<const uchar*>(onBlack.Data()), onBlack.Width(), onBlack.Height(),
                       static_cast<qsizetype>(onBlack.BytesPerLine()), QImage::Format_RGB16);
    // The bounds are inclusive: left 10 and right 19 give a width of 10.
    return drawn.copy(left, upper, right - left + 1, lower - upper + 1)
        .convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

PortraitThumbnails::PortraitThumbnails(QSize size, QObject* parent) : QObject(parent), size_(size), timer_(new QTimer(this))
{
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { MakeSome(); });
}

void PortraitThumbnails::Start(std::vector<const TDtxImage*> images)
{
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
    // One deadline covers the whole call.
    const auto until = std::chrono::steady_clock::now() + kSlice;
    while (next_ < images_.size()) {
        // The index is taken before the increment, so Made reports positions in the list given to
        // Start, nullptr entries included.
        const int index = static_cast<int>(next_);
        const TDtxImage* image = images_[next_++];
        if (image != nullptr) {
            QImage thumbnail;
            try {
                thumbnail = PortraitThumbnail(*image, size_);
            } catch (...) {
                // A portrait that cannot be drawn simply has no picture.
            }
            if (!thumbnail.isNull()) emit Made(index, thumbnail);
        }
        // The deadline is checked after each image, so each call makes at least one picture
        // however slow that picture is.
        if (std::chrono::steady_clock::now() >= until) return;
    }
    // The timer stops before Finished is emitted, so Running() is already false in its handlers.
    timer_->stop();
    emit Finished();
}

}  // namespace pellomir
