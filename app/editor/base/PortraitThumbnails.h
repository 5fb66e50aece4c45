// The small pictures beside the image list's items: each portrait drawn as the preview draws it
// (mirrored, standing on the bottom edge), cut to what it covers and scaled down. They are made a
// few at a time while the window has nothing else to do, so a long list opens at once and its
// pictures fill in; a portrait that cannot be drawn gets no picture and no message.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <vector>

class QTimer;

namespace pellomir {

class TDtxImage;

// One portrait at its own size as the preview draws it (mirrored, standing on the bottom edge, on
// the preview's black where it is transparent), cut to the columns it covers and to the rows from
// the top of its display height (or its first covered row, when higher) down to its last covered
// row: portraits of one height get pictures of one height, so they scale alike. A null image
// when the portrait covers nothing.
QImage PortraitPicture(const TDtxImage& image);

// The picture of one portrait at most `size` large, keeping its proportions, cut to the rows and
// columns it covers; a null image when the portrait covers nothing.
QImage PortraitThumbnail(const TDtxImage& image, QSize size);

class PortraitThumbnails : public QObject {
    Q_OBJECT
public:
    // What makes the picture of one portrait; a null image stands for none.
    using Maker = std::function<QImage(const TDtxImage&)>;

    // Thumbnails at most `size` large.
    explicit PortraitThumbnails(QSize size, QObject* parent = nullptr);
    // Pictures made by `make`.
    explicit PortraitThumbnails(Maker make, QObject* parent = nullptr);

    // Makes the pictures of `images` (borrowed; nullptr items get none) in order, replacing any
    // run under way; each finished picture is reported through Made.
    void Start(std::vector<const TDtxImage*> images);
    void Stop();
    bool Running() const;

signals:
    void Made(int index, const QImage& thumbnail);
    void Finished();

private:
    void MakeSome();

    Maker make_;
    std::vector<const TDtxImage*> images_;
    size_t next_ = 0;
    QTimer* timer_;
};

}  // namespace pellomir
