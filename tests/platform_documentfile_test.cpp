// A document is read whole or not at all, and only when it is a regular file of a script's size;
// a save keeps what the file is: links, other names, owner and group, extended attributes and
// ACLs, a read-only file, a folder that takes no new files; and nobody sharing the folder can
// turn it into a write elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "ErrorOf.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "platform/DocumentFile.h"
#include "platform/PendingFile.h"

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

// Whatever a path names, the read ends at once: a FIFO with no writer, a device without end, a
// file larger than a script may be (sparse: it takes no room).
TEST(DocumentFile, OnlyARegularFileOfAScriptsSizeIsRead)
{
    TempFolder folder("pellomir-document");
    const std::string fifo = folder.Path() + "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = folder.Path() + "huge.txt";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kDocumentSizeLimit) + 1), 0);
        ::close(fd);
    }
    const std::string atLimit = folder.Path() + "limit.txt";
    std::filesystem::copy_file(huge, atLimit);
    std::filesystem::resize_file(atLimit, kDocumentSizeLimit);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {fifo, fifo + " is not a regular file"},
        {"/dev/zero", "/dev/zero is not a regular file"},
        {"/dev/null", "/dev/null is not a regular file"},
        {huge, huge + " is too large for a script (268435457 bytes; at most 256 MiB)"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testing::ErrorOf([&] { ReadDocumentFile(c.path); }), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
    }
    EXPECT_EQ(ReadDocumentFile(atLimit).size(), kDocumentSizeLimit);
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

// A save of a file whose name is at the file system's limit: its temporary and backup names must
// still fit, whether the new file takes its place or it is written in place.
TEST(DocumentFile, AFileWithALongNameIsSaved)
{
    TempFolder folder("pellomir-document");
    for (const size_t length : {250u, 255u}) {
        // Multi-byte characters, so that a name cut short must not end inside one.
        std::string name;
        while (name.size() + 3 <= length - 4) name += "台";
        name += std::string(length - 4 - name.size(), 'x') + ".txt";
        ASSERT_EQ(name.size(), length);
        const std::string path = folder.Path() + name;
        Write(path, "old\n");
        EXPECT_TRUE(WriteDocumentFile(path, std::string_view("new\n"), nullptr)) << length;
        EXPECT_EQ(Contents(path), "new\n");
        // With another name it is written in place, after a backup copy.
        const std::string other = folder.Path() + "other.txt";
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        EXPECT_TRUE(WriteDocumentFile(path, std::string_view("in place\n"), nullptr)) << length;
        EXPECT_EQ(Contents(other), "in place\n");
        std::vector<std::string> expected{name, "other.txt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(folder.Path()), expected);
        fs::remove(path);
        fs::remove(other);
    }
    EXPECT_EQ(CutName("ab台", 3), "ab");
    EXPECT_EQ(CutName("ab台", 4), "ab");
    EXPECT_EQ(CutName("ab台", 5), "ab台");
}

// A FIFO or a device, also named through a link under /proc/self/fd (/dev/stdout in a pipe), is
// written into: its link's text ("pipe:[N]") is no path to follow.
TEST(DocumentFile, APipeOrADeviceIsWrittenInto)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto drain = [&] {
        std::string got(64, '\0');
        const ssize_t n = ::read(ends[0], got.data(), got.size());
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return got;
    };
    EXPECT_TRUE(WriteDocumentFile("/proc/self/fd/" + std::to_string(ends[1]), std::string_view("one\n"), nullptr));
    EXPECT_EQ(drain(), "one\n");
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOut, 0);
    ::dup2(ends[1], STDOUT_FILENO);
    std::string error;
    try {
        WriteDocumentFile("/dev/stdout", std::string_view("two\n"), nullptr);
    } catch (const std::exception& e) {
        error = e.what();
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(error, "");
    EXPECT_EQ(drain(), "two\n");
    EXPECT_TRUE(WriteDocumentFile("/dev/null", std::string_view("three\n"), nullptr));
    ::close(ends[0]);
    ::close(ends[1]);
}

// A file that may not change is said as such, not blamed on its folder (which would offer a Save
// As for the wrong reason).
TEST(DocumentFile, AnImmutableOrAppendOnlyFileIsNamedAsTheCause)
{
    TempFolder folder("pellomir-document");
    const std::string path = folder.Path() + "script.txt";
    const struct {
        int flag;
        const char* said;
    } cases[] = {{FS_IMMUTABLE_FL, "immutable"}, {FS_APPEND_FL, "append-only"}};
    for (const auto& c : cases) {
        Write(path, "old\n");
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= c.flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!set) {
            ::close(fd);
            GTEST_SKIP() << "cannot mark a file " << c.said << " here (" << std::strerror(errno)
                         << "): needs root and a file system with the flag";
        }
        std::string said;
        bool folderBlamed = false;
        try {
            WriteDocumentFile(path, std::string_view("new\n"), [](const std::string&) { return true; });
        } catch (const FolderRefusesNewFile& error) {
            folderBlamed = true;
            said = error.what();
        } catch (const Error& error) {
            said = error.what();
        }
        flags &= ~c.flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        EXPECT_FALSE(folderBlamed) << said;
        EXPECT_EQ(said, "cannot write " + path + ": the file is marked " + c.said + " (Operation not permitted)");
        EXPECT_EQ(Contents(path), "old\n");
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"script.txt"});
        fs::remove(path);
    }
}

// The backup copy and its name are on the disk before the file is cut: a power loss in between
// leaves the old text under one name or the other.
std::vector<std::string>* g_saveSteps = nullptr;
int RecordFsync(int fd)
{
    struct stat info {};
    ::fstat(fd, &info);
    g_saveSteps->push_back(S_ISDIR(info.st_mode) ? "flush folder" : "flush file");
    return ::fsync(fd);
}
int RecordTruncate(int fd, off_t length)
{
    g_saveSteps->push_back("cut");
    return ::ftruncate(fd, length);
}

TEST(DocumentFile, AWriteInPlaceFlushesTheBackupsNameBeforeItCutsTheFile)
{
    TempFolder folder("pellomir-document");
    const std::string path = folder.Path() + "script.txt";
    Write(path, "old text\n");
    ASSERT_EQ(::link(path.c_str(), (folder.Path() + "other.txt").c_str()), 0);
    std::vector<std::string> steps;
    g_saveSteps = &steps;
    SaveCalls calls;
    calls.fsync = RecordFsync;
    calls.ftruncate = RecordTruncate;
    EXPECT_TRUE(WriteDocumentFile(path, std::string_view("new\n"), nullptr, calls));
    g_saveSteps = nullptr;
    const auto cut = std::find(steps.begin(), steps.end(), "cut");
    ASSERT_NE(cut, steps.end());
    EXPECT_NE(std::find(steps.begin(), cut, "flush folder"), cut) << ::testing::PrintToString(steps);
    EXPECT_EQ(Contents(folder.Path() + "other.txt"), "new\n");
}

// The file systems where the tests can set extended attributes: the temporary folder's, else
// /dev/shm's (tmpfs takes user attributes on recent kernels).
std::optional<std::string> FolderWithAttributes()
{
    for (const std::string& base : {fs::temp_directory_path().string(), std::string("/dev/shm")}) {
        const std::string probe = base + "/pellomir-xattr-probe-" + std::to_string(::getpid());
        Write(probe, "");
        const bool works = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        ::unlink(probe.c_str());
        if (works) return base;
    }
    return std::nullopt;
}

std::string AttributeOf(const std::string& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return "(none)";
    value.resize(static_cast<size_t>(n));
    return value;
}

std::string AclOf(const std::string& path)
{
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl) return "(none)";
    char* text = ::acl_to_text(acl, nullptr);
    std::string result = text ? text : "(none)";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

bool SetAcl(const std::string& path, const char* text)
{
    acl_t acl = ::acl_from_text(text);
    if (!acl) return false;
    const bool set = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    return set;
}

TEST(DocumentFile, ASaveKeepsExtendedAttributesAndTheAcl)
{
    const std::optional<std::string> base = FolderWithAttributes();
    if (!base) GTEST_SKIP() << "no file system here takes user extended attributes";
    std::string pattern = *base + "/pellomir-xattr_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    const std::string path = folder + "script.txt";
    Write(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const char* acl = "user::rw-,user:nobody:rw-,group::r--,mask::rw-,other::---";
    const bool withAcl = SetAcl(path, acl);
    ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
    const std::string aclBefore = AclOf(path);
    const mode_t modeBefore = StatOf(path).st_mode & 07777;

    // The folder's default ACL would give a new file one of its own: the save must not add it.
    const std::string plain = folder + "plain.txt";
    Write(plain, "old\n");
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    acl_t folderDefault = ::acl_from_text("user::rwx,user:nobody:rwx,group::r-x,mask::rwx,other::r-x");
    const bool withDefault = folderDefault && ::acl_set_file(folder.c_str(), ACL_TYPE_DEFAULT, folderDefault) == 0;
    if (folderDefault) ::acl_free(folderDefault);

    const ino_t inode = StatOf(path).st_ino;
    EXPECT_TRUE(WriteDocumentFile(path, std::string_view("new\n"), nullptr));
    EXPECT_TRUE(WriteDocumentFile(plain, std::string_view("new\n"), nullptr));
    EXPECT_NE(StatOf(path).st_ino, inode);  // a new file took its place
    EXPECT_EQ(Contents(path), "new\n");
    EXPECT_EQ(AttributeOf(path, "user.note"), "kept");
    EXPECT_EQ(StatOf(path).st_mode & 07777, modeBefore);
    if (withAcl) {
        EXPECT_EQ(AclOf(path), aclBefore);
    }
    if (withDefault) {
        EXPECT_EQ(::getxattr(plain.c_str(), "system.posix_acl_access", nullptr, 0), -1);
        EXPECT_EQ(StatOf(plain).st_mode & 07777, 0644u);
    }
    fs::remove_all(folder);
    if (!withAcl) GTEST_SKIP() << "the file system takes no ACL: only the attribute was checked";
}

// An attribute the saver may not set (a security.* one, which needs privileges) cannot go to a new
// file: the file is written in place and keeps it.
TEST(DocumentFile, AnAttributeThatCannotBeCarriedSendsTheSaveInPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can set a security attribute for the case";
    const auto user = testing::FindUnprivilegedUser();
    if (!user) GTEST_SKIP() << "no unprivileged user to save as";
    const std::optional<std::string> base = FolderWithAttributes();
    if (!base) GTEST_SKIP() << "no file system here takes extended attributes";
    std::string pattern = *base + "/pellomir-xattr_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    ::chown(folder.c_str(), user->uid, user->gid);
    const std::string path = folder + "script.txt";
    Write(path, "old\n");
    ::chown(path.c_str(), user->uid, user->gid);
    if (::setxattr(path.c_str(), "security.pellomir", "label", 5, 0) != 0) {
        fs::remove_all(folder);
        GTEST_SKIP() << "the file system takes no security attribute here (" << std::strerror(errno) << ")";
    }
    const ino_t inode = StatOf(path).st_ino;
    const std::string result = testing::RunAsUser(*user, [&] {
        return WriteDocumentFile(path, std::string_view("new\n"), nullptr) ? std::string() : std::string("not saved");
    });
    if (result.rfind("skip: ", 0) == 0) {
        fs::remove_all(folder);
        GTEST_SKIP() << result;
    }
    EXPECT_EQ(result, "");
    EXPECT_EQ(Contents(path), "new\n");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(AttributeOf(path, "security.pellomir"), "label");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"script.txt"});
    fs::remove_all(folder);
}

// Two users share a setgid folder; one saves a script there over and over while the other swaps
// every temporary name it sees for a link to a file of the saver's. No save may write anywhere
// but the script, nor give that file the script's group or mode; a save whose new file was
// swapped says so.
TEST(DocumentFile, AnotherUserOfASharedFolderCannotRedirectASave)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
    const passwd* other = ::getpwnam("nobody");
    const passwd* saverEntry = ::getpwnam("daemon");
    if (!other || !saverEntry || other->pw_uid == 0 || saverEntry->pw_uid == 0)
        GTEST_SKIP() << "needs the users nobody and daemon";
    const uid_t attackerUid = other->pw_uid, saverUid = saverEntry->pw_uid;
    const gid_t shared = other->pw_gid, saverGroup = saverEntry->pw_gid;
    TempFolder base("pellomir-shared");
    ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
    const std::string folder = base.Path() + "shared/";
    const std::string own = base.Path() + "own/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, shared), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), saverUid, saverGroup), 0);
    const std::string secret = own + "letter.txt";
    Write(secret, "the saver's own letter\n");
    ASSERT_EQ(::chown(secret.c_str(), saverUid, saverGroup), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0644), 0);
    const std::string script = folder + "script.txt";
    Write(script, "old\n");
    ASSERT_EQ(::chown(script.c_str(), saverUid, shared), 0);
    ASSERT_EQ(::chmod(script.c_str(), 0664), 0);

    const auto seconds = std::chrono::seconds(4);
    const pid_t attacker = ::fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(shared, shared, shared) != 0
            || ::setresuid(attackerUid, attackerUid, attackerUid) != 0)
            ::_exit(2);
        const auto end = std::chrono::steady_clock::now() + seconds + std::chrono::seconds(1);
        unsigned serial = 0;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) ::_exit(3);
        while (std::chrono::steady_clock::now() < end) {
            ::rewinddir(dir);
            while (const dirent* entry = ::readdir(dir)) {
                // A temporary file of the saver's (its own links, left where a name went, are not).
                const std::string name = entry->d_name;
                if (entry->d_type == DT_LNK || name.size() < 5 || name.compare(name.size() - 4, 4, ".tmp") != 0)
                    continue;
                const std::string link = folder + ".link" + std::to_string(serial++);
                if (::symlink(secret.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), (folder + name).c_str()) != 0)
                    ::unlink(link.c_str());
            }
        }
        ::closedir(dir);
        ::_exit(0);
    }
    const std::string result = testing::RunAsUser({saverUid, shared}, [&] {
        std::string wrong;
        int saves = 0, refused = 0;
        const auto end = std::chrono::steady_clock::now() + seconds;
        while (std::chrono::steady_clock::now() < end && wrong.empty()) {
            const std::string text = "save " + std::to_string(saves++) + "\n";
            try {
                WriteDocumentFile(script, text, nullptr);
                struct stat info {};
                if (::lstat(script.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                    wrong += "a save left no file (" + std::string(std::strerror(errno)) + ", mode "
                        + std::to_string(info.st_mode) + "); ";
                else if (Contents(script) != text) wrong += "a save left other bytes; ";
            } catch (const Error&) {
                ++refused;  // the swap was seen: said, not saved
                ::unlink(script.c_str());
                Write(script, "old\n");
            }
            if (Contents(secret) != "the saver's own letter\n") wrong += "the letter was written; ";
        }
        return wrong;
    });
    int status = 0;
    ::waitpid(attacker, &status, 0);
    if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's process failed";
    EXPECT_EQ(result, "");
    EXPECT_EQ(Contents(secret), "the saver's own letter\n");
    const struct stat letter = StatOf(secret);
    EXPECT_EQ(letter.st_gid, saverGroup);
    EXPECT_EQ(letter.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace pellomir
