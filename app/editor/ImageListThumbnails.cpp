#include "app/editor/ImageListThumbnails.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

#include "app/editor/EditorScene.h"
#include "app/editor/PortraitThumbnails.h"

namespace pellomir {

namespace {

// As tall as a row of the list; portraits are taller than wide, so this holds them whole.
constexpr QSize kThumbnailSize(16, 12);
constexpr int kGap = 2;

// Draws an item as the list draws it, its picture (when it has one) in a strip at the row's left.
class ThumbnailDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + kThumbnailSize.width() + kGap);
        // The strip takes the row's background too.
        QStyleOptionViewItem strip = option;
        strip.rect.setWidth(kThumbnailSize.width() + kGap);
        strip.text.clear();
        QStyledItemDelegate::paint(painter, strip, QModelIndex());
        QStyledItemDelegate::paint(painter, shifted, index);
        const QPixmap picture = index.data(ImageListThumbnails::ThumbnailRole).value<QPixmap>();
        if (picture.isNull()) return;
        const QRect box(option.rect.left() + (kThumbnailSize.width() - picture.width()) / 2,
                        option.rect.top() + (option.rect.height() - picture.height()) / 2, picture.width(),
                        picture.height());
        painter->drawPixmap(box, picture);
    }
};

}  // namespace

ImageListThumbnails::ImageListThumbnails(EditorScene& scene, QComboBox& list)
    : scene_(scene), list_(list), maker_(new PortraitThumbnails(kThumbnailSize, this))
{
    list_.setItemDelegate(new ThumbnailDelegate(&list_));
    connect(&scene_, &EditorScene::CharacterChanged, this, &ImageListThumbnails::Refill);
    connect(maker_, &PortraitThumbnails::Made, this, [this](int index, const QImage& thumbnail) {
        if (index < list_.count()) list_.setItemData(index, QPixmap::fromImage(thumbnail), ThumbnailRole);
    });
}

void ImageListThumbnails::Refill()
{
    // The window has filled the list anew by now (it follows the scene first).
    std::vector<const TDtxImage*> images;
    images.reserve(scene_.Images().size());
    for (const ImageItem& item : scene_.Images()) images.push_back(item.image);
    if (images.empty()) {
        maker_->Stop();
        return;
    }
    maker_->Start(std::move(images));
}

}  // namespace pellomir
