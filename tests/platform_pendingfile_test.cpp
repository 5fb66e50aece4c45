// A pending file appears under its name complete or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ErrorOf.h"
#include "TempFolder.h"
#include "platform/DocumentFile.h"
#include "platform/PendingFile.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(PendingFile, CommitReplacesTheFileAndAnAbandonedOneLeavesNothing)
{
    testing::TempFolder folder("pellomir-pending");
    const std::string path = folder.Path() + "scene.png";
    std::ofstream(path) << "old";
    {
        PendingFile file(path);
        EXPECT_EQ(file.TempPath().rfind(folder.Path() + ".scene.png.", 0), 0u) << file.TempPath();
        file.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("half"), 4));
        EXPECT_EQ(Contents(path), "old");
    }
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"scene.png"});
    EXPECT_EQ(Contents(path), "old");

    PendingFile a(path), b(path);  // two writers of one name never share a temporary file
    EXPECT_NE(a.TempPath(), b.TempPath());
    a.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("new"), 3));
    a.Commit(false);
    EXPECT_EQ(Contents(path), "new");
    // Permissions as for any new file, so others can read what was written for them.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PendingFile, FailuresNameTheFinalFileAndTheReason)
{
    testing::TempFolder folder("pellomir-pending");
    EXPECT_EQ(testing::ErrorOf([&] { PendingFile(folder.Path() + "missing/x.png"); }),
              "cannot write " + folder.Path() + "missing/x.png: No such file or directory");
    fs::create_directories(folder.Path() + "taken.png");
    PendingFile file(folder.Path() + "taken.png");
    EXPECT_EQ(testing::ErrorOf([&] { file.Commit(false); }), "cannot write " + folder.Path() + "taken.png: Is a directory");
}

// The temporary file is written through the descriptor its creation returned: a link somebody
// puts under its name is never written through, and a rename that would give the final name to
// that link is said.
TEST(PendingFile, ALinkPutUnderTheTemporaryNameIsNeverWrittenThrough)
{
    testing::TempFolder folder("pellomir-pending");
    const std::string path = folder.Path() + "scene.png";
    const std::string victim = folder.Path() + "letter.txt";
    std::ofstream(victim) << "mine";
    PendingFile file(path);
    ASSERT_EQ(::unlink(file.TempPath().c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), file.TempPath().c_str()), 0);
    file.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("new"), 3));
    EXPECT_EQ(testing::ErrorOf([&] { file.Commit(true); }),
              "cannot write " + path + ": its temporary file " + file.TempPath()
                  + " was replaced by another file before it took the name");
    EXPECT_EQ(Contents(victim), "mine");
}

TEST(PendingFile, WriteFileAtomically)
{
    testing::TempFolder folder("pellomir-pending");
    const std::string path = folder.Path() + "out.rgb565";
    std::ofstream(path) << "an old and longer content";
    const std::vector<uint8_t> bytes = {'n', 'e', 'w', 0, 0xFF};
    WriteFileAtomically(path, bytes);
    EXPECT_EQ(Contents(path), std::string("new\0\xFF", 5));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"out.rgb565"});

    // A device is written into, never replaced: a full one fails with its reason.
    if (fs::is_character_file("/dev/full")) {
        EXPECT_EQ(testing::ErrorOf([&] { WriteFileAtomically("/dev/full", bytes); }),
                  "cannot write /dev/full: No space left on device");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // A name at the file system's limit still gets a temporary name.
    const std::string longName = folder.Path() + std::string(251, 'p') + ".png";
    WriteFileAtomically(longName, bytes);
    EXPECT_EQ(Contents(longName), std::string("new\0\xFF", 5));
    fs::remove(longName);
    EXPECT_EQ(testing::ErrorOf([&] { WriteFileAtomically(folder.Path() + "no/out.png", bytes); }),
              "cannot write " + folder.Path() + "no/out.png: No such file or directory");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"out.rgb565"});
}

TEST(PendingFile, AReplacedDocumentKeepsItsPermissions)
{
    testing::TempFolder folder("pellomir-pending");
    const std::string path = folder.Path() + "script.txt";
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(WriteDocumentFile(path, std::string_view("new\r\n"), nullptr));
    EXPECT_EQ(Contents(path), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"script.txt"});
}

}  // namespace
}  // namespace pellomir
