/*
 * Tests the render command end to end on the sample game. Each test builds a RenderRequest, runs
 * RunRender with its printed output captured, then reads back the written file (raw RGB565 or PNG)
 * and compares it with a reference drawing, another render or an expected error message. The
 * fixture makes one output folder per process under the system temp directory and removes it when
 * the suite ends. Tests share that folder, so a name reused across cases, such as bad.png, is
 * removed first. Bad scenes and unwritable paths must throw Error and leave no file behind.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "GuiApplication.h"
#include "app/cli/RenderCommand.h"
#include "formats/D2m.h"
#include "platform/Error.h"
#include "platform/Surface16.h"
#include "sample/DtxWriter.h"
#include "sample/PackedWriter.h"
#include "reference/D2mReference.h"
#include "SampleGameSuite.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

// One sample game for the whole suite; each test renders into its own output files.
class RenderTest : public testing::SampleGameSuite {
protected:
    static void SetUpTestSuite()
    {
        SampleGameSuite::SetUpTestSuite();
        // The process id in the name keeps two runs of the suite at once from writing into one
        // folder.
        root_ = fs::temp_directory_path() / ("pellomir-render-" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    static void TearDownTestSuite()
    {
        // The output folder goes first, so the base suite's teardown runs last, the reverse of
        // setup.
        fs::remove_all(root_);
        SampleGameSuite::TearDownTestSuite();
    }

    static std::string Out(const std::string& name) { return (root_ / name).string(); }

    // Renders and returns what was printed.
    static std::string Render(RenderRequest request)
    {
        // An empty gameDir means the shared sample game; tests that damage a game pass a copy of
        // their own.
        if (request.gameDir.empty()) request.gameDir = Game();
        std::ostringstream printed;
        RunRender(request, printed);
        return printed.str();
    }

    // Reads the file as little-endian pixel pairs: bytes 0x21 then 0x08 give 0x0821. A wrong size
    // is reported but still returns a surface, with any missing pixels left as the surface starts.
    static Surface16 ReadRgb565(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(bytes.size(), 800u * 480u * 2u);
        Surface16 surface(800, 480);
        // Both bounds together stop at the shorter of the file and the 800 by 480 surface, so a
        // short or long file never reads or writes past either.
        for (size_t i = 0; i + 1 < bytes.size() && i / 2 < surface.Pixels().size(); i += 2)
            surface.Data()[i / 2] =
                static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        return surface;
    }

    // Static, so SetUpTestSuite, TearDownTestSuite and every test see the same folder.
    static inline fs::path root_;  // output files
};

TEST_F(RenderTest, BackgroundAloneIsTheMapDrawnAroundTheViewPoint)
{
    const std::string out = Out("bg.rgb565");
    // The command is printed back as rebuilt, followed by a newline.
    EXPECT_EQ(Render({.bg = "bg,100,4800,1920", .out = out}), "bg,100,4800,1920\n");

    TD2m map;
    map.Open(Game() + "Map/0100.d2m.zip");
    Surface16 expected(800, 480);
    // The reference drawing of map 100 at the same view point is what the raw file must equal
    // pixel for pixel.
    reference::DrawMap(map, 4800, 1920, expected);
    const Surface16 actual = ReadRgb565(out);
    EXPECT_TRUE(actual == expected);
    // Without this, an all-black render would equal an all-black reference and pass.
    EXPECT_NE(std::count(actual.Pixels().begin(), actual.Pixels().end(), 0), 800 * 480) << "the map shows";
}

TEST_F(RenderTest, SceneWithDialoguePrintsBothCommandsAndPngMatchesRaw)
{
    const char* dialogue = "2,5,Guard,\"Hi there</n>Bye\"";
    const std::string printed = Render({.bg = "bg,100,4800,1920", .dialogue = dialogue, .out = Out("scene.png")});
    EXPECT_EQ(printed, "bg,100,4800,1920\n2,5,Guard,\"Hi there</n>Bye\"\n");
    Render({.bg = "bg,100,4800,1920", .dialogue = dialogue, .out = Out("scene.rgb565")});

    const Surface16 raw = ReadRgb565(Out("scene.rgb565"));
    // Converting to RGB16 lets each PNG row be compared byte for byte with the raw file's 800 * 2
    // byte rows.
    const QImage png = QImage(QString::fromStdString(Out("scene.png"))).convertToFormat(QImage::Format_RGB16);
    ASSERT_EQ(png.width(), 800);
    ASSERT_EQ(png.height(), 480);
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(std::memcmp(png.constScanLine(y), raw.Row(y), 800 * 2), 0) << "row " << y;
}

TEST_F(RenderTest, CommandsAreRebuiltAsTheEditorWrites)
{
    // In the last case the text "x y" comes back quoted while the name "A B" does not.
    struct Case {
        std::optional<std::string> bg, dialogue;
        const char* printed;
    } cases[] = {
        {std::nullopt, "2,0,Guard,Hi", "2,0,Guard,Hi\n"},
        {std::nullopt, "0,1,,", "0,1,,\n"},
        {std::nullopt, "16,1,村人,こんにちは</n>", "16,1,村人,こんにちは</n>\n"},
        {"bg,100,0,-50", "2,5,A B,x y", "bg,100,0,-50\n2,5,A B,\"x y\"\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Render({.bg = c.bg, .dialogue = c.dialogue, .out = Out("c.png")}), c.printed);
}

TEST_F(RenderTest, BadScenesRaiseAndWriteNothing)
{
    struct Case {
        std::optional<std::string> bg, dialogue;
        const char* message;  // empty: any clear message
    } cases[] = {
        {"bg,abc,1,2", std::nullopt, "--bg's MAP: 'abc' is not a valid integer value"},
        {"bg,100,1,2y", std::nullopt, "--bg's Y: '2y' is not a valid integer value"},
        {"bg,4242,1,2", std::nullopt, ""},
        {"bg,100,1", std::nullopt, ""},
        {std::nullopt, "5,0,A,B", ""},      // no character 5
        {std::nullopt, "2,999,A,B", ""},    // image outside the archive
        {std::nullopt, "2,-1,A,B", ""},
        {std::nullopt, "16,2,A,B", ""},     // no NPC with id 2
        {std::nullopt, "x,0,A,B", "--dialogue's CHARA: 'x' is not a valid integer value"},
        {std::nullopt, "2,,A,B", "--dialogue's IMAGE: '' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        const std::string out = Out("bad.png");
        // Removing the file first means a file left by an earlier case cannot pass for one written
        // by this case.
        fs::remove(out);
        try {
            Render({.bg = c.bg, .dialogue = c.dialogue, .out = out});
            ADD_FAILURE() << "no error for " << c.bg.value_or("") << " " << c.dialogue.value_or("");
        } catch (const Error& error) {
            // An empty expected message only requires that some Error was thrown.
            if (*c.message) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

// Both formats are written complete or not at all, and a file that cannot be written says why.
TEST_F(RenderTest, FilesThatCannotBeWrittenGiveTheSystemsReason)
{
    // Directories under the output names make opening them fail with the system's "Is a
    // directory".
    fs::create_directories(root_ / "taken.png");
    fs::create_directories(root_ / "taken.rgb565");
    struct Case {
        std::string out, message;
    } cases[] = {
        {Out("missing/a.png"), "cannot write " + Out("missing/a.png") + ": No such file or directory"},
        {Out("missing/a.rgb565"), "cannot write " + Out("missing/a.rgb565") + ": No such file or directory"},
        {Out("taken.png"), "cannot write " + Out("taken.png") + ": Is a directory"},
        {Out("taken.rgb565"), "cannot write " + Out("taken.rgb565") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        try {
            Render({.bg = "bg,100,4800,1920", .out = c.out});
            ADD_FAILURE() << c.out;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Any entry whose name starts with a dot counts as a temporary file left behind by a failed
    // write.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();  // no temporary file left
}

// Two renders of one scene give the same bytes, so pictures kept under version control change
// only where a scene changed.
TEST_F(RenderTest, TheSameSceneGivesTheSameBytes)
{
    const auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    Render({.bg = "bg,100,4800,1920", .dialogue = "16,1,村人,こんにちは", .out = Out("same1.png")});
    // A different scene rendered in between shows that nothing one render leaves behind changes
    // the next render's bytes.
    Render({.bg = "bg,120,3400,1200", .out = Out("other.png")});
    Render({.bg = "bg,100,4800,1920", .dialogue = "16,1,村人,こんにちは", .out = Out("same2.png")});
    EXPECT_EQ(bytesOf(Out("same1.png")), bytesOf(Out("same2.png")));
}

TEST_F(RenderTest, MissingFrameArchiveIsTheCataloguesMessage)
{
    const fs::path game = root_ / "no-frame";
    fs::create_directories(game);
    fs::copy(Game(), game, fs::copy_options::recursive);
    // Without frame archive 0382 the dialogue scene cannot draw, and the error text must be the
    // catalogue's own message.
    fs::remove(game / "TEX" / "0382.dtx.zip");
    try {
        Render({.gameDir = game.string(), .dialogue = "2,0,A,B", .out = Out("f.png")});
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "0382.dtx.zipは存在しないファイルです");
    }
}

TEST_F(RenderTest, PortraitHeightsFromTheFileWrapAsTheGamesIntegers)
{
    // A portrait stands at 480 minus its height: the far ends of the file's range put it far
    // off the surface rather than overflowing.
    const fs::path game = root_ / "tall";
    fs::create_directories(game);
    fs::copy(Game(), game, fs::copy_options::recursive);
    // Each height rewrites archive 0421 in the copied game as a single-image archive, and the
    // render must still succeed and print the command.
    for (const int32_t height : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -100}) {
        DtxArchiveData archive;
        archive.dataTypeWord = DtxDataTypeWords[1];
        DtxImageData image;
        image.header.DisplayHeight = height;
        image.header.Runs = {{0, 5, 2}};
        archive.images.push_back(image);
        archive.pixelPool = {0xFF, 0xFF, 0xFF, 0xFF};
        WriteFileBytes((game / "TEX" / "0421.dtx.zip").string(), PackBytes(WriteDtx(archive)));
        EXPECT_EQ(Render({.gameDir = game.string(), .dialogue = "2,0,A,B", .out = Out("tall.png")}), "2,0,A,B\n")
            << height;
    }
}

TEST(WriteSurfaceTest, RejectsOtherExtensions)
{
    // The file's extension picks the format, so a .bmp path throws instead of writing anything.
    EXPECT_THROW(WriteSurface(Surface16(800, 480), "/tmp/x.bmp"), Error);
}

}  // namespace
}  // namespace pellomir
