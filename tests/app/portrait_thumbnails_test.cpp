// Portrait thumbnails: a picture of what the portrait covers, made a slice at a time.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "DtxBytes.h"
#include "SampleGameSuite.h"
#include "app/editor/base/PortraitThumbnails.h"
#include "app/scene/Preview.h"
#include "formats/Dtx.h"
#include "platform/Surface16.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

class PortraitThumbnailsTest : public testing::SampleGameSuite {};

TEST_F(PortraitThumbnailsTest, APictureOfWhatThePortraitCoversWithinTheSize)
{
    Scenario scenario(Game(), BuiltinNpcDefs());
    const TDtx& dtx = scenario.GetDtx(ArchiveFileName(CharacterAt(0).archiveNumber));
    ASSERT_GT(dtx.ImageCount(), 1);
    const QImage thumbnail = PortraitThumbnail(dtx.Images(0), QSize(48, 48));
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_TRUE(thumbnail.width() == 48 || thumbnail.height() == 48);
    EXPECT_LE(thumbnail.width(), 48);
    EXPECT_LE(thumbnail.height(), 48);
    // Cut to the portrait: its edge rows are not all black.
    int lit = 0;
    for (int x = 0; x < thumbnail.width(); ++x) lit += qGray(thumbnail.pixel(x, thumbnail.height() - 1)) > 0;
    EXPECT_GT(lit, 0);

    // An image with nothing to draw has no picture.
    testing::DtxBytes bytes;
    bytes.U8({0x05, 0x01}).I32(1).Header(0, 10, 0, 0).I32(0);
    const auto empty = testing::LoadDtx(bytes.bytes);
    ASSERT_EQ(empty->ImageCount(), 1);
    EXPECT_TRUE(PortraitThumbnail(empty->Images(0), QSize(48, 48)).isNull());
}

// At its own size: a character's portraits of one display height give pictures of that height,
// drawn as the preview draws them (the preview's bottom rows, mirrored, on black).
TEST_F(PortraitThumbnailsTest, APictureAtItsOwnSizeIsTheDisplayHeightOfThePreviewsPixels)
{
    Scenario scenario(Game(), BuiltinNpcDefs());
    for (int chara : {0, 2, 5}) {
        const TDtx& dtx = scenario.GetDtx(ArchiveFileName(CharacterAt(chara).archiveNumber));
        for (int32_t i = 0; i < dtx.ImageCount(); ++i) {
            const TDtxImage& image = dtx.Images(i);
            const QImage picture = PortraitPicture(image);
            ASSERT_FALSE(picture.isNull()) << chara << ":" << i;
            EXPECT_EQ(picture.height(), image.DisplayHeight()) << chara << ":" << i;

            Surface16 preview(kPreviewWidth, kPreviewHeight);
            image.Draw(0, kPreviewHeight - image.DisplayHeight(), preview, true);
            const QImage drawn = QImage(reinterpret_cast<const uchar*>(preview.Data()), kPreviewWidth, kPreviewHeight,
                                        kPreviewWidth * 2, QImage::Format_RGB16)
                                     .convertToFormat(QImage::Format_RGB32);
            // The picture is a piece of the bottom of that preview.
            bool found = false;
            for (int left = 0; left + picture.width() <= kPreviewWidth && !found; ++left)
                found = drawn.copy(left, kPreviewHeight - picture.height(), picture.width(), picture.height()) == picture;
            EXPECT_TRUE(found) << chara << ":" << i;
        }
    }
}

TEST_F(PortraitThumbnailsTest, PicturesArriveOneByOneWithoutBlockingAndOnlyForPortraits)
{
    Scenario scenario(Game(), BuiltinNpcDefs());
    const TDtx& dtx = scenario.GetDtx(ArchiveFileName(CharacterAt(0).archiveNumber));
    std::vector<const TDtxImage*> images{&dtx.Images(0), nullptr, &dtx.Images(1)};
    PortraitThumbnails maker(QSize(32, 32));
    QSignalSpy made(&maker, &PortraitThumbnails::Made);
    QSignalSpy finished(&maker, &PortraitThumbnails::Finished);
    maker.Start(images);
    EXPECT_EQ(made.count(), 0);  // nothing before the window is idle
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(made.count(), 2);
    EXPECT_EQ(made[0][0].toInt(), 0);
    EXPECT_EQ(made[1][0].toInt(), 2);
    EXPECT_FALSE(maker.Running());
}

}  // namespace
}  // namespace pellomir
