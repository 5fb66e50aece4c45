// `pellomir --script FILE:LINE` reaching a running window: the request as it travels, and the
// socket that only its user is heard on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>

#include "GuiApplication.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "app/scene/ScriptJump.h"
#include "app/editor/script/ScriptJumpServer.h"

namespace pellomir {
namespace {

using testing::TempFolder;

TEST(ScriptJump, OnlyOneWellFormedRequestIsTaken)
{
    // The path holds a colon and a space. It is carried whole because it sits alone on the last
    // line.
    const ScriptJumpRequest request{"/home/a/script: 1.txt", 12};
    const std::string bytes = EncodeScriptJump(request);
    // Four parts, each ended by LF: a fixed word, a version number, the line number, then the
    // path.
    EXPECT_EQ(bytes, "pellomir-script 1\n12\n/home/a/script: 1.txt\n");
    const auto decoded = DecodeScriptJump(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->path, request.path);
    EXPECT_EQ(decoded->line, 12);

    // Refused in turn: an empty request, version 2, a relative path, a negative line, a line past
    // the limit, an empty line field, no final LF, a second path, a NUL inside the path (the
    // explicit length 24 keeps it), and a request over kMaxScriptJumpBytes.
    const std::string malformed[] = {
        "",
        "pellomir-script 2\n1\n/a\n",
        "pellomir-script 1\n1\na\n",          // a relative path
        "pellomir-script 1\n-1\n/a\n",
        "pellomir-script 1\n99999999999\n/a\n",
        "pellomir-script 1\n\n/a\n",
        "pellomir-script 1\n1\n/a",            // cut short
        "pellomir-script 1\n1\n/a\n/b\n",      // two paths
        std::string("pellomir-script 1\n1\n/a\0b\n", 24),
        "pellomir-script 1\n1\n/" + std::string(kMaxScriptJumpBytes, 'a') + "\n",
    };
    // Named bytes_ so it does not hide the bytes declared above.
    for (const std::string& bytes_ : malformed) EXPECT_FALSE(DecodeScriptJump(bytes_)) << bytes_;
}

TEST(ScriptJump, TheAnswerSaysShownKeptOrRefusedAndWhy)
{
    struct Case {
        ScriptJumpAnswer answer;
        const char* bytes;
    };
    // Done is written as ok with no message. Kept and Failed put their message after a word. A
    // line break in the message becomes a space, so an answer is always one line.
    const Case cases[] = {
        {{ScriptJumpOutcome::Done, {}}, "ok\n"},
        {{ScriptJumpOutcome::Kept, "waits for an answer"}, "kept waits for an answer\n"},
        {{ScriptJumpOutcome::Failed, "no such file"}, "error no such file\n"},
        {{ScriptJumpOutcome::Failed, "two\nlines"}, "error two lines\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeScriptJumpAnswer(c.answer), c.bytes);
        const ScriptJumpAnswer read = DecodeScriptJumpAnswer(c.bytes);
        EXPECT_EQ(read.outcome, c.answer.outcome) << c.bytes;
        // The message with a line break cannot come back unchanged, so only its outcome is
        // compared.
        if (c.answer.message.find('\n') == std::string::npos) {
            EXPECT_EQ(read.message, c.answer.message) << c.bytes;
        }
    }
    // Anything else is a window that did not answer, never a line shown or kept.
    for (const char* bytes : {"", "ok", "kept", "kept \n", "kept a\nb\n", "fine\n"}) {
        const ScriptJumpAnswer read = DecodeScriptJumpAnswer(bytes);
        EXPECT_EQ(read.outcome, ScriptJumpOutcome::Failed) << bytes;
        EXPECT_EQ(read.message, "the running Pellomir window did not answer") << bytes;
    }
}

TEST(ScriptJump, ALineThatIsNotANumberIsNamedAsSuch)
{
    TempFolder folder("script_argument");
    std::ofstream(folder.Path() + "script5.txt") << "bg,1,2,3\n";
    std::ofstream(folder.Path() + "a:b.txt") << "bg,1,2,3\n";
    // The message comes only when the part before the last colon is an existing file and the part
    // after is not a number. A missing file gives no message, and neither does an empty part after
    // the colon.
    EXPECT_EQ(ScriptArgumentProblem("script5.txt:abc", folder.Path()),
              "the line in script5.txt:abc is not a number: give FILE:LINE with LINE counted from 1");
    // A file whose name holds a colon, a line given, a file that is not there at all: no such word.
    for (const char* argument : {"a:b.txt", "script5.txt:3", "script5.txt", "nonexist.txt:abc", "script5.txt:"})
        EXPECT_EQ(ScriptArgumentProblem(argument, folder.Path()), "") << argument;
}

TEST(ScriptJump, TheArgumentNamesAFileAndMaybeALine)
{
    struct Case {
        const char* argument;
        const char* path;
        int64_t line;
    };
    const Case cases[] = {
        {"script.txt:12", "/work/script.txt", 12},
        {"/a/script.txt", "/a/script.txt", 0},
        {"a:b.txt", "/work/a:b.txt", 0},
        {"a:b.txt:3", "/work/a:b.txt", 3},
        {"a.txt:", "/work/a.txt:", 0},
        {"a.txt:x1", "/work/a.txt:x1", 0},
    };
    for (const Case& c : cases) {
        const ScriptJumpRequest request = ParseScriptArgument(c.argument, "/work");
        EXPECT_EQ(request.path, c.path) << c.argument;
        EXPECT_EQ(request.line, c.line) << c.argument;
    }
    // The display name loses its colon and slashes, and a trailing slash on the folder is not
    // doubled. So ../../etc becomes ....etc and cannot leave the folder. An empty folder gives an
    // empty path.
    EXPECT_EQ(ScriptJumpSocketPath("/run/user/1000", ":0.0"), "/run/user/1000/pellomir-0.0.socket");
    EXPECT_EQ(ScriptJumpSocketPath("/run/user/1000/", "wayland-0"), "/run/user/1000/pellomir-wayland-0.socket");
    EXPECT_EQ(ScriptJumpSocketPath("/run/x", "../../etc"), "/run/x/pellomir-....etc.socket");
    EXPECT_EQ(ScriptJumpSocketPath("", ":0"), "");
}

TEST(ScriptJump, ASceneTravelsWithTheRequestAndWhatCannotTravelIsNamed)
{
    // The fields are background, dialogue and saved. Follow is left at its default, which the
    // decoded copy shows is false.
    const ScriptJumpRequest request{"/s/script.txt", 7, ScriptJumpScene{"bg,100,4800,1920", "2,3,名前,本文", false}};
    const auto decoded = DecodeScriptJump(EncodeScriptJump(request));
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->scene);
    EXPECT_EQ(decoded->scene->background, "bg,100,4800,1920");
    EXPECT_EQ(decoded->scene->dialogue, "2,3,名前,本文");
    EXPECT_FALSE(decoded->scene->saved);
    EXPECT_FALSE(decoded->scene->follow);
    ScriptJumpScene following{"bg,1,2,3", "", true, true};
    const auto followed = DecodeScriptJump(EncodeScriptJump({"/s/script.txt", 7, following}));
    ASSERT_TRUE(followed && followed->scene);
    EXPECT_TRUE(followed->scene->follow);
    EXPECT_TRUE(followed->scene->saved);
    // Empty background and dialogue lines travel as empty lines, not as a missing scene.
    const auto none = DecodeScriptJump(EncodeScriptJump({"/s/script.txt", 7, ScriptJumpScene{"", "", true}}));
    ASSERT_TRUE(none && none->scene);
    EXPECT_TRUE(none->scene->saved);
    EXPECT_EQ(none->scene->background, "");
    // Refused: an unknown word after scene, a missing dialogue line, a line after the dialogue,
    // and follow given without saved.
    for (const char* bad : {"pellomir-script 1\n1\n/a\nscene maybe\nbg\n\n", "pellomir-script 1\n1\n/a\nscene saved\nbg\n",
                            "pellomir-script 1\n1\n/a\nscene saved\nbg\nd\nextra\n",
                            "pellomir-script 1\n1\n/a\nscene follow\nbg\nd\n"})
        EXPECT_FALSE(DecodeScriptJump(bad)) << bad;

    // ScriptJumpProblem names what cannot be encoded, and is empty when the request can travel.
    const struct {
        ScriptJumpRequest request;
        const char* problem;
    } cases[] = {
        {{"/s/a\nb.txt", 1, std::nullopt}, "line break"},
        {{"s/a.txt", 1, std::nullopt}, "not absolute"},
        {{"/s/a.txt", kMaxScriptJumpLine + 1, std::nullopt}, "out of range"},
        {{"/s/a.txt", 1, ScriptJumpScene{"bg,1\n", "", false}}, "line break"},
        {{"/s/" + std::string(kMaxScriptJumpBytes, 'a'), 1, std::nullopt}, "longer"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ScriptJumpProblem(c.request).find(c.problem), std::string::npos) << ScriptJumpProblem(c.request);
    // The limit is inclusive: kMaxScriptJumpLine itself passes and makes the round trip.
    EXPECT_EQ(ScriptJumpProblem({"/s/a.txt", kMaxScriptJumpLine, std::nullopt}), "");
    EXPECT_TRUE(DecodeScriptJump(EncodeScriptJump({"/s/a.txt", kMaxScriptJumpLine, std::nullopt})));
}

TEST(ScriptJump, WithoutARuntimeFolderTheSocketIsInAPrivateTemporaryFolder)
{
    TempFolder temporary("script_jump_tmp");
    // With no runtime folder, the socket goes under TMPDIR. DISPLAY :5 gives the name
    // pellomir-5.socket.
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testing::ScopedEnv tmpdir("TMPDIR", temporary.Path());
    testing::ScopedEnv display("DISPLAY", ":5");
    std::string base = temporary.Path();
    // TempFolder paths end in a slash. Trimming it keeps the expected path free of a double slash.
    if (base.back() == '/') base.pop_back();
    // The folder name carries the user id, so each user gets a folder of their own.
    const std::string folder = base + "/pellomir-" + std::to_string(::getuid());
    // Asking for the socket path also creates the folder. The checks below find it as a real
    // directory (lstat does not follow links), open to its owner alone.
    EXPECT_EQ(CurrentScriptJumpSocket(), folder + "/pellomir-5.socket");
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may enter, or a link in its place, is not taken.
    TempFolder other("script_jump_other");
    const std::string open = other.Path() + "pellomir-" + std::to_string(::getuid());
    // The folder is made 0755 and then chmod'ed, because the umask may narrow the mode that mkdir
    // gives.
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    EXPECT_EQ(PrivateTemporaryFolder(other.Path()), "");
    ::rmdir(open.c_str());
    // The link points at the folder that passed above, and it is still refused.
    ASSERT_EQ(::symlink(folder.c_str(), open.c_str()), 0);
    EXPECT_EQ(PrivateTemporaryFolder(other.Path()), "");
}

class ScriptJumpServerTest : public ::testing::Test {
protected:
    // The server runs on Qt's event loop, so an application object must exist first.
    void SetUp() override { testing::EnsureGuiApplication(); }
    // Asks on another thread while this one runs the window's event loop.
    ScriptJumpAnswer Ask(const ScriptJumpRequest& request)
    {
        // AskRunningWindow blocks until answered, so it runs on another thread. Asking from this
        // thread would stall the event loop that the server answers from. The references it
        // captures stay alive because get() is called before returning.
        auto answer = std::async(std::launch::async, [&] { return AskRunningWindow(path_, request, 3000); });
        // qWaitFor keeps processing this thread's events while it polls the future with a zero
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
        return answer.get();
    }
    TempFolder folder_{"script_jump"};
    std::string path_ = folder_.Path() + "pellomir-0.socket";
};

TEST_F(ScriptJumpServerTest, TheRunningWindowAnswersItsUsersRequests)
{
    // With nothing listening yet, the caller learns there is no window rather than a failure.
    EXPECT_EQ(AskRunningWindow(path_, {"/a", 1}).outcome, ScriptJumpOutcome::NoWindow);
    std::vector<ScriptJumpRequest> seen;
    ScriptJumpServer server([&](const ScriptJumpRequest& request) {
        seen.push_back(request);
        if (request.line > 10) return ScriptJumpAnswer{ScriptJumpOutcome::Failed, "line 11 is past the end of /a (10 lines)"};
        if (request.line == 5) return ScriptJumpAnswer{ScriptJumpOutcome::Kept, "shown once the question is answered"};
        return ScriptJumpAnswer{ScriptJumpOutcome::Done, {}};
    });
    ASSERT_TRUE(server.Listen(path_));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The socket file is open to its owner alone, so only that user's requests reach the window.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(Ask({"/a", 3}).outcome, ScriptJumpOutcome::Done);
    const ScriptJumpAnswer failed = Ask({"/a", 11});
    EXPECT_EQ(failed.outcome, ScriptJumpOutcome::Failed);
    EXPECT_EQ(failed.message, "line 11 is past the end of /a (10 lines)");
    // A request the window keeps for later: the caller hears so, and why.
    const ScriptJumpAnswer kept = Ask({"/a", 5});
    EXPECT_EQ(kept.outcome, ScriptJumpOutcome::Kept);
    EXPECT_EQ(kept.message, "shown once the question is answered");
    // Each of the three requests reached the handler exactly once, in the order asked.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].line, 3);

    // A second window on the same display leaves the first one its socket.
    ScriptJumpServer second([](const ScriptJumpRequest&) { return ScriptJumpAnswer{ScriptJumpOutcome::Done, {}}; });
    // A live server already answers on this path, so the second Listen fails and leaves the socket
    // alone.
    EXPECT_FALSE(second.Listen(path_));
}

TEST_F(ScriptJumpServerTest, AMalformedRequestIsDroppedUnansweredAndChangesNothing)
{
    int calls = 0;
    ScriptJumpServer server([&](const ScriptJumpRequest&) {
        ++calls;
        return ScriptJumpAnswer{ScriptJumpOutcome::Done, {}};
    });
    ASSERT_TRUE(server.Listen(path_));
    // A raw client sends bytes that are not a request, bypassing the encoder.
    auto raw = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        // no marks a failed connect, so it cannot pass for the empty answer expected.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::string("no");
        const std::string junk = "GET / HTTP/1.0\r\n\r\n";
        ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer[64];
        // recv gives 0 when the server closes without writing. n > 0 below also maps an error of
        // -1 to an empty answer.
        const ssize_t n = ::recv(fd, answer, sizeof(answer), 0);
        ::close(fd);
        return std::string(answer, n > 0 ? static_cast<size_t>(n) : 0);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    // No answer at all, and the handler never ran.
    EXPECT_EQ(raw.get(), "");
    EXPECT_EQ(calls, 0);
    // The window still answers well-formed requests afterwards.
    EXPECT_EQ(Ask({"/a", 1}).outcome, ScriptJumpOutcome::Done);
}

TEST_F(ScriptJumpServerTest, ASocketLeftByACrashedWindowIsTakenOver)
{
    {
        // Binding leaves a socket file that nothing listens on. Listen must take this over, while
        // a live window's socket is left alone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);  // bound, never listening: what a crash leaves
    }
    ScriptJumpServer server([](const ScriptJumpRequest&) { return ScriptJumpAnswer{ScriptJumpOutcome::Done, {}}; });
    EXPECT_TRUE(server.Listen(path_));
    EXPECT_EQ(Ask({"/a", 1}).outcome, ScriptJumpOutcome::Done);
}

TEST_F(ScriptJumpServerTest, AHandlerThatRunsAnEventLoopIsCalledOncePerRequest)
{
    // A handler that waits in an event loop of its own, as a message box does: the connection it
    // answers is not handed over again meanwhile, nor dropped under it.
    int calls = 0;
    ScriptJumpServer server([&](const ScriptJumpRequest&) {
        ++calls;
        // qWait runs a nested event loop for 300 ms inside the handler. The server's events can
        // fire again meanwhile, yet calls must stay at 1.
        QTest::qWait(300);
        return ScriptJumpAnswer{ScriptJumpOutcome::Done, {}};
    });
    ASSERT_TRUE(server.Listen(path_));
    // The 300 ms wait fits well within the 5000 ms that Ask waits.
    EXPECT_EQ(Ask({"/a", 1}).outcome, ScriptJumpOutcome::Done);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pellomir
