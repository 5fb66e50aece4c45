// Preview pictures: every RGB565 value reads back unchanged through an independent PNG reader
// (Qt's), and the commands travel in the text chunks that the scene has.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ErrorOf.h"
#include "TempFolder.h"
#include "app/scene/PngEncoder.h"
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

// Fills a large stretch of the stack below the caller with small numbers, as earlier calls leave
// counts and sizes behind: a compressor setting read without being set would pick them up.
[[gnu::noinline]] void LeaveSmallNumbersOnTheStack()
{
    volatile uint16_t junk[256 * 1024];
    for (size_t i = 0; i < std::size(junk); ++i) junk[i] = 8;
}

// Art whose repeats lie rows apart, as a map's tiles do: what matches is found only with the whole
// window.
Surface16 RepeatingArt(uint32_t seed)
{
    Surface16 surface(800, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            uint32_t v = seed + static_cast<uint32_t>((y % 8) * 800 + x);
            v = (v ^ (v >> 7)) * 2654435761u;
            surface.Row(y)[x] = static_cast<uint16_t>(v >> 16);
        }
    return surface;
}

TEST(PreviewPicture, TheBytesAreAFunctionOfTheScene)
{
    const Surface16 scene = RepeatingArt(1);
    const std::vector<PngText> texts = {{kBackgroundKey, "bg,100,4800,1920"}, {kDialogueKey, "2,5,Guard,Hi"}};
    const std::vector<uint8_t> first = EncodePng(scene, texts);
    // Another picture before it on the same thread, and whatever the stack holds.
    EncodePng(RepeatingArt(2), {});
    LeaveSmallNumbersOnTheStack();
    EXPECT_EQ(EncodePng(scene, texts), first);
    // Fresh threads, each after other work of its own.
    std::vector<std::vector<uint8_t>> encoded(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < encoded.size(); ++i)
        threads.emplace_back([&, i] {
            EncodePng(RepeatingArt(static_cast<uint32_t>(10 + i)), {});
            LeaveSmallNumbersOnTheStack();
            encoded[i] = EncodePng(scene, texts);
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<uint8_t>& bytes : encoded) EXPECT_EQ(bytes, first);
}

TEST(PreviewPicture, WriteFailuresGiveTheSystemsReason)
{
    testing::TempFolder folder("pellomir-picture");
    std::filesystem::create_directories(folder.Path() + "taken.png");
    struct Case {
        std::string path, message;
    } cases[] = {
        {folder.Path() + "missing/x.png", "cannot write " + folder.Path() + "missing/x.png: No such file or directory"},
        {folder.Path() + "taken.png", "cannot write " + folder.Path() + "taken.png: Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::ErrorOf([&] { SavePreviewPicture(Surface16(800, 480), c.path, "", ""); }), c.message);
    if (::geteuid() != 0) {
        const std::string locked = folder.Path() + "locked/";
        std::filesystem::create_directories(locked);
        ::chmod(locked.c_str(), 0500);
        EXPECT_EQ(testing::ErrorOf([&] { SavePreviewPicture(Surface16(800, 480), locked + "x.png", "", ""); }),
                  "cannot write " + locked + "x.png: Permission denied");
        ::chmod(locked.c_str(), 0700);
    }
    // Nothing is left beside the names, not even a temporary file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(entries, std::filesystem::exists(folder.Path() + "locked") ? 2u : 1u);
}

TEST(PreviewPicture, OnlyPicturesWithTheTextChunksAreTheProgramsOwn)
{
    testing::TempFolder folder("pellomir-picture");
    const std::string ours = folder.Path() + "ours.png";
    SavePreviewPicture(Surface16(800, 480), ours, "bg,100,1,1", "");
    const std::string dialogueOnly = folder.Path() + "dialogue.png";
    SavePreviewPicture(Surface16(800, 480), dialogueOnly, "", "2,0,A,B");
    const std::string plain = folder.Path() + "plain.png";  // no commands: a render of nothing, or anyone's
    SavePreviewPicture(Surface16(800, 480), plain, "", "");
    const std::string other = folder.Path() + "other.png";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setText("Comment", "Background");
    ASSERT_TRUE(image.save(QString::fromStdString(other)));
    const std::string cut = folder.Path() + "cut.png";
    {
        std::ifstream in(ours, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 45);  // ends inside the first text chunk
    }
    const std::string text = folder.Path() + "text.png";
    std::ofstream(text) << "Background";
    struct Case {
        std::string path;
        bool carries;
    } cases[] = {
        {ours, true}, {dialogueOnly, true}, {plain, false}, {other, false},
        {cut, false}, {text, false}, {folder.Path(), false}, {folder.Path() + "missing.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CarriesPreviewTexts(c.path), c.carries) << c.path;
}

}  // namespace
}  // namespace pellomir
