// Preview pictures: every RGB565 value reads back unchanged through an independent PNG reader
// (Qt's), and the commands travel in the text chunks that the scene has.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

#include "TempFolder.h"
#include "app/scene/PreviewPicture.h"
#include "platform/Surface16.h"

namespace pellomir {
namespace {

TEST(PreviewPicture, EveryPixelValueReadsBackUnchanged)
{
    testing::TempFolder folder("pellomir-picture");
    Surface16 surface(800, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x) surface.Row(y)[x] = static_cast<uint16_t>((y * 800 + x) * 40503u);
    const std::string path = folder.Path() + "all.png";
    SavePreviewPicture(surface, path, "", "");

    const QImage read(QString::fromStdString(path));
    ASSERT_EQ(read.width(), 800);
    ASSERT_EQ(read.height(), 480);
    // Widened by bit replication: white stays white, the top bits stay the pixel's.
    const QImage back = read.convertToFormat(QImage::Format_RGB16);
    for (int y = 0; y < 480; ++y) ASSERT_EQ(std::memcmp(back.constScanLine(y), surface.Row(y), 800 * 2), 0) << "row " << y;
    surface.Row(0)[0] = 0xFFFF;
    surface.Row(0)[1] = 0x0821;  // the lowest step of each channel
    SavePreviewPicture(surface, path, "", "");
    const QImage extremes(QString::fromStdString(path));
    EXPECT_EQ(extremes.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(extremes.pixel(1, 0), qRgb(8, 4, 8));
}

TEST(PreviewPicture, CommandsTravelInTextChunksOnlyWhenGiven)
{
    testing::TempFolder folder("pellomir-picture");
    struct Case {
        std::string background, dialogue;
    } cases[] = {
        {"bg,100,4800,1920", "2,5,Guard,\"Hi there</n>Bye\""},
        {"", "16,1,村人,こんにちは"},
        {"bg,7,-5,0", ""},
        {"", ""},
        {"", "0,1,Zoë,café</n>" + std::string(70000, 'x')},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Path() + "scene.png";
        SavePreviewPicture(Surface16(800, 480), path, c.background, c.dialogue);
        const QImage read(QString::fromStdString(path));
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.textKeys().contains(kBackgroundKey), !c.background.empty());
        EXPECT_EQ(read.textKeys().contains(kDialogueKey), !c.dialogue.empty());
        EXPECT_EQ(read.text(kBackgroundKey).toStdString(), c.background);
        EXPECT_EQ(read.text(kDialogueKey).toStdString(), c.dialogue);
    }
}

}  // namespace
}  // namespace pellomir
