/*
 * Carries a request to open a script at a line from a command to a Pellomir window that is already
 * running, over a Unix stream socket. EncodeScriptJump and DecodeScriptJump are the two ends of
 * one text format, ScriptJumpProblem checks a request before it is sent, and ParseScriptArgument
 * builds a request from a "path:line" argument. The socket's path comes from the runtime folder
 * and the display name, so commands and a window in the same session find the same socket.
 * AskRunningWindow connects, sends the whole request, closes its sending side, then reads the
 * window's one-line answer until the window closes the connection or the timeout runs out.
 */
#include "app/scene/ScriptJump.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pellomir {

namespace {

// The request is this head line, the line number, the absolute path, and optionally "scene ",
// "follow " if asked, "saved" or "unsaved", then the background command and the dialogue command,
// each line ending in LF.
constexpr std::string_view kRequestHead = "pellomir-script 1\n";
constexpr std::string_view kAnswerOk = "ok\n";
constexpr std::string_view kAnswerError = "error ";
constexpr std::string_view kScene = "scene ";
constexpr std::string_view kFollow = "follow ";
constexpr std::string_view kSaved = "saved\n";
constexpr std::string_view kUnsaved = "unsaved\n";

// At most ten ASCII digits, so the value cannot overflow int64_t before it is compared with the
// cap. Leading zeros pass: "042" gives 42. Sign, blank or any other byte fails.
bool ParseLineNumber(std::string_view digits, int64_t& line)
{
    if (digits.empty() || digits.size() > 10) return false;
    line = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        line = line * 10 + (c - '0');
    }
    return line <= kMaxScriptJumpLine;
}

// Closes the descriptor on every return from AskRunningWindow, early failures included. Copying is
// deleted so it is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string EncodeScriptJump(const ScriptJumpRequest& request)
{
    std::string bytes = std::string(kRequestHead) + std::to_string(request.line) + "\n" + request.path + "\n";
    if (request.scene) {
        bytes += kScene;
        if (request.scene->follow) bytes += kFollow;
        bytes += request.scene->saved ? kSaved : kUnsaved;
        bytes += request.scene->background + "\n" + request.scene->dialogue + "\n";
    }
    return bytes;
}

// Returns the first problem found, or an empty string when the request can be sent. The size is
// checked last, on the encoded bytes that are sent.
std::string ScriptJumpProblem(const ScriptJumpRequest& request)
{
    if (request.path.empty() || request.path.front() != '/') return "the path " + request.path + " is not absolute";
    if (request.path.find('\n') != std::string::npos)
        return "the path holds a line break, which the request to the window cannot carry";
    if (request.path.find('\0') != std::string::npos) return "the path holds a NUL byte";
    if (request.line < 0 || request.line > kMaxScriptJumpLine)
        return "the line " + std::to_string(request.line) + " is out of range (1 to " + std::to_string(kMaxScriptJumpLine) + ")";
    // The two-byte string_view holds the NUL; a plain "\n\0" literal would end at its NUL and find
    // only LF.
    if (request.scene)
        for (const std::string* command : {&request.scene->background, &request.scene->dialogue})
            if (command->find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
                return "a command of the scene holds a line break or a NUL byte";
    if (EncodeScriptJump(request).size() > kMaxScriptJumpBytes)
        return "the request is longer than the window takes (" + std::to_string(kMaxScriptJumpBytes) + " bytes)";
    return {};
}

std::optional<ScriptJumpRequest> DecodeScriptJump(std::string_view bytes)
{
    // Oversized input is refused before any parsing, so the window never works through more than
    // the cap.
    if (bytes.size() > kMaxScriptJumpBytes || bytes.substr(0, kRequestHead.size()) != kRequestHead) return std::nullopt;
    bytes.remove_prefix(kRequestHead.size());
    const size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) return std::nullopt;
    ScriptJumpRequest request;
    if (!ParseLineNumber(bytes.substr(0, lineEnd), request.line)) return std::nullopt;
    bytes.remove_prefix(lineEnd + 1);
    // One absolute path, no NUL; then the end, or a scene and the end.
    const size_t pathEnd = bytes.find('\n');
    // pathEnd < 2 refuses an empty path and "/" alone.
    if (pathEnd == std::string_view::npos || pathEnd < 2 || bytes.front() != '/') return std::nullopt;
    const std::string_view path = bytes.substr(0, pathEnd);
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    request.path.assign(path);
    bytes.remove_prefix(pathEnd + 1);
    // Path only, with nothing after it: a jump without a scene.
    if (bytes.empty()) return request;
    ScriptJumpScene scene;
    const auto take = [&](std::string_view word) {
        if (bytes.substr(0, word.size()) != word) return false;
        bytes.remove_prefix(word.size());
        return true;
    };
    if (!take(kScene)) return std::nullopt;
    // "follow " is optional but must come before "saved" or "unsaved", one of which must be there.
    scene.follow = take(kFollow);
    if (take(kUnsaved)) scene.saved = false;
    else if (!take(kSaved)) return std::nullopt;
    const size_t backgroundEnd = bytes.find('\n');
    if (backgroundEnd == std::string_view::npos) return std::nullopt;
    scene.background.assign(bytes.substr(0, backgroundEnd));
    bytes.remove_prefix(backgroundEnd + 1);
    // The dialogue must be the last line and must end in LF; it may be empty ("\n").
    if (bytes.empty() || bytes.back() != '\n') return std::nullopt;
    bytes.remove_suffix(1);
    if (bytes.find('\n') != std::string_view::npos) return std::nullopt;
    scene.dialogue.assign(bytes);
    if (scene.background.find('\0') != std::string::npos || scene.dialogue.find('\0') != std::string::npos)
        return std::nullopt;
    request.scene = std::move(scene);
    return request;
}

ScriptJumpRequest ParseScriptArgument(std::string_view argument, const std::string& currentFolder)
{
    ScriptJumpRequest request;
    const size_t colon = argument.rfind(':');
    int64_t line = 0;
    if (colon != std::string_view::npos && colon > 0 && ParseLineNumber(argument.substr(colon + 1), line)) {
        request.line = line;
        argument = argument.substr(0, colon);
    }
    request.path.assign(argument);
    if (!request.path.empty() && request.path.front() != '/') {
        std::string folder = currentFolder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        request.path = folder + request.path;
    }
    return request;
}

// Only ASCII letters, digits, '.', '-' and '_' of the display name are kept. ":0" gives
// "pellomir-0.socket" in the folder; a name with none of them gives "pellomir-default.socket".
// Empty when the runtime folder is not absolute.
std::string ScriptJumpSocketPath(const std::string& runtimeFolder, const std::string& display)
{
    if (runtimeFolder.empty() || runtimeFolder.front() != '/') return {};
    std::string name;
    for (const char c : display)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_')
            name += c;
    if (name.empty()) name = "default";
    std::string folder = runtimeFolder;
    if (folder.back() != '/') folder += '/';
    return folder + "pellomir-" + name + ".socket";
}

// One folder per user id, mode 0700. An existing folder is used only if lstat shows it is a real
// directory, not a link, owned by this user and closed to group and others; otherwise empty.
std::string PrivateTemporaryFolder(const std::string& temporaryFolder)
{
    if (temporaryFolder.empty() || temporaryFolder.front() != '/') return {};
    std::string folder = temporaryFolder;
    if (folder.back() != '/') folder += '/';
    folder += "pellomir-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Another user may have made the name first, or put a link there: such a folder is not ours.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return {};
    return folder;
}

namespace {

std::string EnvironmentText(const char* name)
{
    const char* text = std::getenv(name);
    return std::string(text ? text : "");
}

}  // namespace

// XDG_RUNTIME_DIR is used as it stands; without it, a private folder under TMPDIR, or under /tmp
// when TMPDIR is unset or not absolute.
std::string ScriptJumpFolder()
{
    const std::string runtime = EnvironmentText("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime;
    const std::string temporary = EnvironmentText("TMPDIR");
    return PrivateTemporaryFolder(temporary.empty() || temporary.front() != '/' ? "/tmp" : temporary);
}

// DISPLAY wins over WAYLAND_DISPLAY, so a session with both uses the X11 name.
std::string CurrentScriptJumpSocket()
{
    const std::string x11 = EnvironmentText("DISPLAY");
    return ScriptJumpSocketPath(ScriptJumpFolder(), x11.empty() ? EnvironmentText("WAYLAND_DISPLAY") : x11);
}

ScriptJumpAnswer AskRunningWindow(const std::string& socketPath, const ScriptJumpRequest& request, int timeoutMs)
{
    ScriptJumpAnswer none;
    sockaddr_un address{};
    // sun_path must hold the path and its terminating NUL; a longer path gets the default answer
    // without connecting.
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) return none;
    // Only a socket of our own: another user's file of that name is nobody we talk to.
    struct stat info {};
    if (::lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return none;

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return none;
    address.sun_family = AF_UNIX;
    // Copies the NUL too, which the size check above left room for.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return none;

    // The send loop retries on EINTR and on partial sends. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE. The shutdown that follows gives the window end-of-file, so it
    // knows the request is complete.
    const std::string bytes = EncodeScriptJump(request);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return none;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(socket.get(), SHUT_WR);

    // The answer, until the window closes the connection or the time is up.
    std::string answer;
    // One deadline covers the whole read; each poll waits only for the time left, so repeated
    // small chunks cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{socket.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char chunk[1024];
        const ssize_t n = ::recv(socket.get(), chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(chunk, static_cast<size_t>(n));
        // Stops reading once the answer passes the request cap; such an answer cannot match and
        // reads as no answer.
        if (answer.size() > kMaxScriptJumpBytes) break;
    }

    ScriptJumpAnswer result;
    // Only exactly "ok\n" is success. "error <text>\n" gives <text> as the message; anything else,
    // a silence or a timeout included, gives the fixed message.
    if (answer == kAnswerOk) {
        result.outcome = ScriptJumpOutcome::Done;
    } else {
        result.outcome = ScriptJumpOutcome::Failed;
        if (answer.size() > kAnswerError.size() && answer.substr(0, kAnswerError.size()) == kAnswerError
            && answer.back() == '\n')
            result.message = answer.substr(kAnswerError.size(), answer.size() - kAnswerError.size() - 1);
        else
            result.message = "the running Pellomir window did not answer";
    }
    return result;
}

}  // namespace pellomir
