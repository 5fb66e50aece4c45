#include "app/editor/portraits/PortraitPictures.h"

#include <algorithm>
#include <utility>

#include "app/editor/base/PortraitThumbnails.h"

namespace pellomir {

QImage ScaledPortrait(const QImage& picture, int height)
{
    if (picture.isNull() || height <= 0) return {};
    // The factor that brings the longer side to `height`, as a fraction height / side.
    const int side = std::max(picture.width(), picture.height());
    const QSize size(std::max(1, static_cast<int>(int64_t{picture.width()} * height / side)),
                     std::max(1, static_cast<int>(int64_t{picture.height()} * height / side)));
    const bool whole = height % side == 0;
    return picture.scaled(size, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB16);
}

PortraitPictures::PortraitPictures(int height, QObject* parent)
    : QObject(parent), height_(height),
      maker_(new PortraitThumbnails([this](const TDtxImage& image) { return ScaledPortrait(PortraitPicture(image), height_); },
                                    this))
{
    connect(maker_, &PortraitThumbnails::Made, this, [this](int index, const QImage& picture) {
        if (index < 0 || static_cast<size_t>(index) >= asked_.size()) return;
        if (Keep(asked_[static_cast<size_t>(index)], picture)) return;
        // No room: the making ends here; the portraits before this one that brought no picture
        // cover nothing.
        for (size_t i = 0; i < static_cast<size_t>(index); ++i)
            if (!kept_.contains(asked_[i])) kept_[asked_[i]] = Kept{QImage(), ++clock_};
        asked_.clear();
        maker_->Stop();
    });
    // A portrait that covers nothing (or fails to draw) is reported by no Made: once the maker
    // has gone through the whole list, it is known to have no picture.
    connect(maker_, &PortraitThumbnails::Finished, this, [this] {
        for (const TDtxImage* image : std::exchange(asked_, {}))
            if (!kept_.contains(image)) kept_[image] = Kept{QImage(), ++clock_};
    });
}

void PortraitPictures::SetHeight(int height)
{
    if (height == height_) return;
    height_ = height;
    maker_->Stop();
    asked_.clear();
    kept_.clear();
    bytes_ = 0;
}

QImage PortraitPictures::Find(const TDtxImage* image)
{
    const auto found = kept_.find(image);
    if (found == kept_.end()) return {};
    found->second.used = ++clock_;
    return found->second.picture;
}

bool PortraitPictures::Known(const TDtxImage* image) const
{
    return kept_.contains(image);
}

bool PortraitPictures::Making() const
{
    return maker_->Running();
}

void PortraitPictures::Want(const std::vector<const TDtxImage*>& inView, const std::vector<const TDtxImage*>& nearby)
{
    askedAt_ = ++clock_;
    inView_.clear();
    for (const TDtxImage* image : inView)
        if (image != nullptr) inView_.insert(image);
    // Items of the NPC entry may share a portrait: each is made once.
    std::vector<const TDtxImage*> asked;
    std::unordered_set<const TDtxImage*> seen;
    for (const auto* list : {&inView, &nearby})
        for (const TDtxImage* image : *list)
            if (image != nullptr && !kept_.contains(image) && seen.insert(image).second) asked.push_back(image);
    if (asked == asked_ && maker_->Running()) return;
    asked_ = asked;
    if (asked_.empty())
        maker_->Stop();
    else
        maker_->Start(asked_);
}

bool PortraitPictures::Keep(const TDtxImage* image, const QImage& picture)
{
    if (kept_.contains(image)) return true;
    const int64_t bytes = BytesOf(picture);
    const bool inView = inView_.contains(image);
    // A cell in view is shown whatever the budget says.
    if (!MakeRoom(bytes, inView ? ~uint64_t{0} : askedAt_) && !inView) return false;
    kept_[image] = Kept{picture, ++clock_};
    bytes_ += bytes;
    emit Made(image);
    return true;
}

bool PortraitPictures::MakeRoom(int64_t needed, uint64_t before)
{
    while (bytes_ + needed > budget_) {
        auto oldest = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            const Kept& kept = it->second;
            if (inView_.contains(it->first) || BytesOf(kept.picture) == 0 || kept.used >= before) continue;
            if (oldest == kept_.end() || kept.used < oldest->second.used) oldest = it;
        }
        if (oldest == kept_.end()) return false;
        bytes_ -= BytesOf(oldest->second.picture);
        kept_.erase(oldest);
    }
    return true;
}

}  // namespace pellomir
