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

// The picture of one portrait at most `size` large, keeping its proportions; a null image when
// the portrait covers nothing.
QImage PortraitThumbnail(const TDtxImage& image, QSize size);

class PortraitThumbnails : public QObject {
    Q_OBJECT
public:
    explicit PortraitThumbnails(QSize size, QObject* parent = nullptr);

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

    QSize size_;
    std::vector<const TDtxImage*> images_;
    size_t next_ = 0;
    QTimer* timer_;
};

}  // namespace pellomir
