// The portrait browser's pictures: each portrait as the preview draws it (PortraitPicture),
// scaled to the height the browser shows, made a slice at a time while the window is idle
// (PortraitThumbnails), in the order the browser asks for them: the cells in view first. They
// are kept for the height shown, so scrolling back and reopening costs nothing, within a memory
// budget: past it, the pictures used longest ago go, never one in view.
#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/Dtx.h"  // Made carries a TDtxImage pointer, which Qt's signals need whole

namespace pellomir {

class PortraitThumbnails;

// `picture` at `height` pixels high, at most as wide as high, keeping its proportions: pixels
// repeated where the factor is a whole number, so the portrait's pixels stay crisp, smoothly
// scaled otherwise. Kept in the preview's 16-bit format, half the memory of 32 bits.
QImage ScaledPortrait(const QImage& picture, int height);

class PortraitPictures final : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kDefaultBudget = int64_t{32} * 1024 * 1024;

    explicit PortraitPictures(int height, QObject* parent = nullptr);

    // A new height drops every picture of the old one.
    void SetHeight(int height);
    int Height() const { return height_; }
    void SetBudget(int64_t bytes) { budget_ = bytes; }

    // The picture of `image` at the height shown: null when not made yet or when the portrait
    // covers nothing (Known tells them apart). Marks it as used.
    QImage Find(const TDtxImage* image);
    bool Known(const TDtxImage* image) const;

    // Makes the pictures not made yet of `inView` and then of `nearby`, in that order, replacing
    // what was asked before. A picture in view takes the room of those used longest ago (and
    // goes over the budget when only pictures in view are left); one nearby takes only the room
    // of pictures not used since this call, and the making ends where it finds none.
    void Want(const std::vector<const TDtxImage*>& inView, const std::vector<const TDtxImage*>& nearby);
    bool Making() const;

    // The bytes the kept pictures hold.
    int64_t Bytes() const { return bytes_; }

signals:
    void Made(const TDtxImage* image);

private:
    struct Kept {
        QImage picture;  // null: the portrait covers nothing or could not be drawn
        uint64_t used = 0;
    };
    static int64_t BytesOf(const QImage& picture) { return picture.isNull() ? 0 : picture.sizeInBytes(); }
    // Keeps a picture the maker made; false when it had no room for it.
    bool Keep(const TDtxImage* image, const QImage& picture);
    // Drops pictures used longest ago, none of those in view and none used since `before`, until
    // `needed` more bytes fit; false when they do not.
    bool MakeRoom(int64_t needed, uint64_t before);

    int height_;
    int64_t budget_ = kDefaultBudget;
    int64_t bytes_ = 0;
    uint64_t clock_ = 0;
    uint64_t askedAt_ = 0;  // the clock when the cells were last asked for
    std::unordered_map<const TDtxImage*, Kept> kept_;
    std::unordered_set<const TDtxImage*> inView_;
    std::vector<const TDtxImage*> asked_;  // what the maker is making, by its index
    PortraitThumbnails* maker_;
};

}  // namespace pellomir
