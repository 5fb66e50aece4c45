// A document is read whole or not at all, and a save keeps what the file is: links, other names,
// owner and group, a read-only file, a folder that takes no new files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ErrorOf.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "platform/DocumentFile.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// A read that hands over some bytes, then fails as a failing disk or a lost network share does.
ssize_t FailAfterAFewBytes(int fd, void* buffer, size_t count)
{
    static bool gave;
    if (count == 0) return 0;
    if (::lseek(fd, 0, SEEK_CUR) == 0) gave = false;
    if (gave) {
        errno = EIO;
        return -1;
    }
    gave = true;
    const ssize_t n = ::read(fd, buffer, std::min<size_t>(count, 4));
    return n;
}

TEST(DocumentFile, AReadIsTheWholeFileOrAnErrorNamingTheReason)
{
    TempFolder folder("pellomir-document");
    const std::string path = folder.Path() + "script.txt";
    const std::string bytes = "bg,100,1,2\r\n" + std::string(200000, 'x') + "\r\n";
    Write(path, bytes);
    EXPECT_EQ(ReadDocumentFile(path), bytes);
    EXPECT_EQ(testing::ErrorOf([&] { ReadDocumentFile(path, FailAfterAFewBytes); }),
              "cannot read " + path + ": Input/output error");
    EXPECT_EQ(testing::ErrorOf([&] { ReadDocumentFile(folder.Path()); }),
              "cannot read " + folder.Path() + ": Is a directory");
    EXPECT_EQ(testing::ErrorOf([&] { ReadDocumentFile(folder.Path() + "none.txt"); }),
              "cannot read " + folder.Path() + "none.txt: No such file or directory");
    // A file that tells a size of 0 and holds more is read to its end.
    const std::string status = ReadDocumentFile("/proc/self/status");
    EXPECT_NE(status.find("Pid:"), std::string::npos);
    EXPECT_EQ(StatOf("/proc/self/status").st_size, 0);
}

TEST(DocumentFile, ASaveKeepsLinksAndOtherNames)
{
    TempFolder folder("pellomir-document");
    const std::string repo = folder.Path() + "repo/";
    const std::string game = folder.Path() + "game/";
    fs::create_directories(repo);
    fs::create_directories(game);
    Write(repo + "script.txt", "old\n");
    ::chmod((repo + "script.txt").c_str(), 0640);
    // game/script.txt -> game/link.txt -> ../repo/script.txt, both relative.
    fs::create_symlink("../repo/script.txt", game + "link.txt");
    fs::create_symlink("link.txt", game + "script.txt");
    EXPECT_EQ(DocumentFileTarget(game + "script.txt"), game + "../repo/script.txt");

    bool asked = false;
    const auto ask = [&](const std::string&) { return asked = true; };
    EXPECT_TRUE(WriteDocumentFile(game + "script.txt", std::string_view("through the link\n"), ask));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(fs::is_symlink(game + "script.txt"));
    EXPECT_TRUE(fs::is_symlink(game + "link.txt"));
    EXPECT_EQ(Contents(repo + "script.txt"), "through the link\n");
    EXPECT_EQ(StatOf(repo + "script.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(Names(repo), std::vector<std::string>{"script.txt"});
    EXPECT_EQ(Names(game), (std::vector<std::string>{"link.txt", "script.txt"}));

    // A link to a file not there yet makes that file.
    fs::create_symlink("../repo/new.txt", game + "new.txt");
    EXPECT_TRUE(WriteDocumentFile(game + "new.txt", std::string_view("made\n"), ask));
    EXPECT_TRUE(fs::is_symlink(game + "new.txt"));
    EXPECT_EQ(Contents(repo + "new.txt"), "made\n");

    // A file with another name is written in place: both names see the edit, one file still.
    fs::create_hard_link(repo + "script.txt", game + "copy.txt");
    const ino_t inode = StatOf(repo + "script.txt").st_ino;
    EXPECT_TRUE(WriteDocumentFile(repo + "script.txt", std::string_view("in place, and shorter\n"), ask));
    EXPECT_EQ(StatOf(repo + "script.txt").st_ino, inode);
    EXPECT_EQ(StatOf(repo + "script.txt").st_nlink, 2u);
    EXPECT_EQ(Contents(game + "copy.txt"), "in place, and shorter\n");
    EXPECT_EQ(Names(repo), (std::vector<std::string>{"new.txt", "script.txt"}));  // the backup is gone
    EXPECT_TRUE(WriteDocumentFile(repo + "script.txt", std::string_view("x"), ask));
    EXPECT_EQ(Contents(game + "copy.txt"), "x");

    // A link in a loop is said, not followed for ever.
    fs::create_symlink("loop.txt", game + "loop.txt");
    EXPECT_EQ(testing::ErrorOf([&] { WriteDocumentFile(game + "loop.txt", std::string_view("x"), ask); }),
              "cannot write " + game + "loop.txt: Too many levels of symbolic links");
}

// The cases that need a user whom permissions bind: as root, in a child process that became
// "nobody".
class DocumentFilePermissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto user = testing::FindUnprivilegedUser();
        if (!user) GTEST_SKIP() << "no unprivileged user to run the permission cases as";
        user_ = *user;
        // The folder belongs to that user, as a writer's own folder does.
        ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(folder_.Path().c_str(), user_.uid, user_.gid), 0);
        }
    }
    // A file of `user` with `mode`.
    void Make(const std::string& path, const std::string& bytes, mode_t mode)
    {
        Write(path, bytes);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), user_.uid, user_.gid), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // Runs `step` as the user; skips the test where that is impossible.
    std::string AsUser(const std::function<std::string()>& step)
    {
        std::string result = testing::RunAsUser(user_, step);
        if (result.rfind("skip: ", 0) == 0) skipped_ = result;
        return result;
    }

    TempFolder folder_{"pellomir-document"};
    std::string path_ = folder_.Path() + "script.txt";
    testing::UnprivilegedUser user_{};
    std::string skipped_;
};

TEST_F(DocumentFilePermissions, AReadOnlyFileIsReplacedOnlyWhenThePersonSaysSo)
{
    Make(path_, "old\n", 0444);
    const std::string result = AsUser([&] {
        std::string wrong;
        int asked = 0;
        if (WriteDocumentFile(path_, std::string_view("new\n"), [&](const std::string& file) {
                ++asked;
                if (file != path_) wrong += "asked about " + file + "; ";
                return false;
            }))
            wrong += "declined, yet saved; ";
        if (Contents(path_) != "old\n") wrong += "declined, yet written; ";
        if (!WriteDocumentFile(path_, std::string_view("new\n"), [&](const std::string&) { return ++asked, true; }))
            wrong += "agreed, yet not saved; ";
        if (asked != 2) wrong += "asked " + std::to_string(asked) + " times; ";
        return wrong;
    });
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    EXPECT_EQ(result, "");
    EXPECT_EQ(Contents(path_), "new\n");
    EXPECT_EQ(StatOf(path_).st_mode & 07777, 0444u);  // still read-only
    EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"script.txt"});
}

TEST_F(DocumentFilePermissions, AFolderThatTakesNoNewFileIsSaidAndNothingIsWritten)
{
    Make(path_, "old\n", 0644);
    Make(folder_.Path() + "linked.txt", "old\n", 0644);
    ASSERT_EQ(::link((folder_.Path() + "linked.txt").c_str(), (folder_.Path() + "other.txt").c_str()), 0);
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
    const std::string result = AsUser([&] {
        std::string wrong;
        // Both ways of writing need a new file in the folder: the replacement, or the backup.
        for (const std::string& file : {path_, folder_.Path() + "linked.txt"}) {
            try {
                WriteDocumentFile(file, std::string_view("new\n"), [](const std::string&) { return true; });
                wrong += file + " saved; ";
            } catch (const FolderRefusesNewFile& error) {
                const std::string expected =
                    "cannot write " + file + ": its folder " + folder_.Path() + " does not allow new files (Permission denied)";
                if (error.what() != expected) wrong += std::string("said \"") + error.what() + "\"; ";
            }
        }
        return wrong;
    });
    ::chmod(folder_.Path().c_str(), 0755);
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    EXPECT_EQ(result, "");
    EXPECT_EQ(Contents(path_), "old\n");
    EXPECT_EQ(Contents(folder_.Path() + "other.txt"), "old\n");
    EXPECT_EQ(Names(folder_.Path()), (std::vector<std::string>{"linked.txt", "other.txt", "script.txt"}));
}

TEST_F(DocumentFilePermissions, AFileOfAnotherOwnerKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    Write(path_, "old\n");
    ASSERT_EQ(::chown(path_.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);  // shared for writing, as on a shared folder
    const ino_t inode = StatOf(path_).st_ino;
    const std::string result = AsUser([&] {
        try {
            return WriteDocumentFile(path_, std::string_view("new, and longer\n"), nullptr) ? std::string()
                                                                                           : std::string("not saved");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    EXPECT_EQ(result, "");
    EXPECT_EQ(Contents(path_), "new, and longer\n");
    const struct stat after = StatOf(path_);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"script.txt"});  // no backup left
}

}  // namespace
}  // namespace pellomir
