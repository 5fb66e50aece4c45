#include "app/lsp/LanguageServerMain.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/lsp/LanguageServer.h"
#include "app/lsp/MessageReader.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/scene/PngEncoder.h"
#include "app/scene/PreviewPicture.h"
#include "app/scene/ScriptDocument.h"
#include "app/scene/ScriptJump.h"
#include "formats/Dtx.h"
#include "platform/Directory.h"
#include "platform/DocumentFile.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "platform/Int32.h"
#include "platform/PendingFile.h"
#include "platform/Surface16.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

namespace {

// How often an idle server looks whether the game's files changed.
constexpr int kGameLookMs = 2000;
// How long a window just started may take before it listens for the scene of an unsaved line.
constexpr int kWindowStartMs = 5000;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether a stream socket at `address` takes a connection within `timeoutMs`.
bool Connects(const sockaddr* address, socklen_t size, int family, int timeoutMs)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connected = ::connect(fd, address, size) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        connected = ::poll(&wait, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0
            && error == 0;
    }
    ::close(fd);
    return connected;
}

bool ConnectsToUnixSocket(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return Connects(reinterpret_cast<const sockaddr*>(&address), size, AF_UNIX, 1000);
}

// Why a window could not be shown on the display the server was given, or empty when it can:
// an X display ("[HOST]:N[.S]") whose server takes a connection, else a Wayland display's socket.
std::string DisplayProblem()
{
    const std::string x11 = Environment("DISPLAY");
    if (!x11.empty()) {
        const size_t colon = x11.rfind(':');
        const std::string host = colon == std::string::npos ? std::string() : x11.substr(0, colon);
        const std::string number = colon == std::string::npos ? x11 : x11.substr(colon + 1, x11.find('.', colon) - colon - 1);
        bool reached = false;
        if (host.empty() || host == "unix") {
            const std::string socket = "/tmp/.X11-unix/X" + number;
            reached = ConnectsToUnixSocket(socket, true) || ConnectsToUnixSocket(socket, false);
        } else {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
            if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
                for (addrinfo* at = found; at != nullptr && !reached; at = at->ai_next)
                    reached = Connects(at->ai_addr, at->ai_addrlen, at->ai_family, 1000);
                ::freeaddrinfo(found);
            }
        }
        if (reached) return {};
        return "no Pellomir window runs, and the display " + x11 + " (DISPLAY) cannot be reached to start one on";
    }
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        const std::string socket = wayland.front() == '/' ? wayland : Environment("XDG_RUNTIME_DIR") + "/" + wayland;
        if (ConnectsToUnixSocket(socket, false)) return {};
        return "no Pellomir window runs, and the display " + wayland + " (WAYLAND_DISPLAY) cannot be reached to start one on";
    }
    return "no Pellomir window runs, and there is no display to start one on (DISPLAY is not set)";
}

// Starts the window on the line, detached: its own session, no standard streams of the server's
// (those carry the protocol), reaped at once so no zombie is left.
std::string StartWindow(const std::string& path, int64_t line, const std::string& gameDir)
{
    const std::string program = ExecutableFolder() + "pellomir";
    std::vector<std::string> arguments{program, "--script", path + ":" + std::to_string(line)};
    if (!gameDir.empty()) {
        arguments.emplace_back("--game-dir");
        arguments.push_back(gameDir);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("cannot start the Pellomir window: ") + std::strerror(errno);
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // The server draws offscreen; the window is for the display.
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("QT_QPA_OFFSCREEN_NO_GLX");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

DesktopSceneServices::DesktopSceneServices(std::string cacheFolder) : cache_(std::move(cacheFolder)) {}

std::string DesktopSceneServices::FindGameDir(const std::optional<std::string>& given)
{
    return CommandLineGameDir(given);
}

StringList DesktopSceneServices::NpcDefs()
{
    return LoadNpcDefs(ExecutableFolder());
}

MeasureTextFit DesktopSceneServices::Measure()
{
    return MeasureDialogueTextFit;
}

std::string DesktopSceneServices::ScenePicture(const std::string& key, const MapStepInput* map,
                                               const DialogueStepInput* dialogue, Scenario& scenario)
{
    if (const auto found = cache_.Find(key)) return *found;
    cache_.Prepare();
    Surface16 surface(kPreviewWidth, kPreviewHeight);
    PreviewCommands commands;
    ComposePreview(surface, map, dialogue, scenario, commands);
    const std::string path = cache_.PathOf(key);
    SavePreviewPicture(surface, path, map ? commands.background : std::string(),
                       dialogue ? commands.dialogue : std::string());
    cache_.Added(key);
    return path;
}

std::string DesktopSceneServices::PortraitPicture(const std::string& key, const TDtxImage& image)
{
    if (const auto found = cache_.Find(key)) return *found;
    // Drawn as the preview draws it, standing on the bottom edge, then cut to what it covers.
    Surface16 surface(kPreviewWidth, kPreviewHeight);
    image.Draw(0, Wrap32(int64_t{surface.Height()} - image.DisplayHeight()), surface, true);
    int32_t left = surface.Width(), top = surface.Height(), right = -1, bottom = -1;
    for (int32_t y = 0; y < surface.Height(); ++y)
        for (int32_t x = 0; x < surface.Width(); ++x)
            if (surface.Pixel(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    Surface16 portrait(right - left + 1, bottom - top + 1);
    for (int32_t y = top; y <= bottom; ++y)
        std::copy(surface.Row(y) + left, surface.Row(y) + right + 1, portrait.Row(y - top));
    cache_.Prepare();
    const std::string path = cache_.PathOf(key);
    WriteFileAtomically(path, EncodePng(portrait, {}));
    cache_.Added(key);
    return path;
}

std::string DesktopSceneServices::ShowLine(const ScriptJumpRequest& request, const std::string& gameDir)
{
    const std::string socket = CurrentScriptJumpSocket();
    const ScriptJumpAnswer answer = AskRunningWindow(socket, request);
    // A request the window keeps is shown once its question is answered: nothing to start.
    if (answer.outcome == ScriptJumpOutcome::Done || answer.outcome == ScriptJumpOutcome::Kept) return {};
    if (answer.outcome == ScriptJumpOutcome::Failed) return answer.message;
    // Following the cursor moves a running window only.
    if (request.scene && request.scene->follow) return "no Pellomir window runs";
    if (std::string problem = DisplayProblem(); !problem.empty()) return problem;
    if (!FileExists(request.path)) return "cannot show " + request.path + ": there is no such file";
    if (std::string failed = StartWindow(request.path, request.line, gameDir); !failed.empty()) return failed;
    // The new window opens the file on the line; a scene the editor holds unsaved is handed to it
    // once it listens.
    if (!request.scene || request.scene->saved) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowStartMs);
    while (std::chrono::steady_clock::now() < deadline) {
        ::usleep(100'000);
        const ScriptJumpAnswer shown = AskRunningWindow(socket, request);
        if (shown.outcome == ScriptJumpOutcome::Done) return {};
        if (shown.outcome == ScriptJumpOutcome::Failed) return shown.message;
    }
    return "the Pellomir window was started on the saved file; it did not take the unsaved scene in time";
}

std::optional<ScriptEncoding> DesktopSceneServices::FileEncoding(const std::string& path, ScriptEncoding asked)
{
    // Read as the window reads a script: a FIFO or a device named by the client is refused at
    // once rather than waited on, and a huge file is not read.
    try {
        return ScriptDocument(ReadDocumentFile(path), asked).Encoding();
    } catch (const Error&) {
        return std::nullopt;
    }
}

int ServeLanguageServer(const LanguageServerOptions& options, SceneServices& services, int in, int out)
{
    bool outputBroken = false;
    LanguageServer server(options, services, [&](const std::string& body) {
        if (!outputBroken && !WriteAll(out, FrameMessage(body))) outputBroken = true;
    });
    MessageReader reader;
    std::string body;
    auto lastLook = std::chrono::steady_clock::now();
    std::vector<char> chunk(1 << 16);
    for (;;) {
        MessageReader::Result result;
        while ((result = reader.Next(body)) == MessageReader::Result::Message) {
            server.Handle(body);
            if (const auto status = server.ExitStatus()) return *status;
        }
        if (outputBroken) {
            std::cerr << "pellomir lsp: cannot write to standard output: " << std::strerror(errno) << '\n';
            return 1;
        }
        if (result == MessageReader::Result::Broken) {
            std::cerr << "pellomir lsp: " << reader.Problem() << "; the connection ends\n";
            return 1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook >= std::chrono::milliseconds(kGameLookMs)) {
            lastLook = now;
            server.ReloadWhenGameChanged();
        }
        pollfd wait{in, POLLIN, 0};
        // Nothing more to read at once: a burst of messages has ended.
        if (::poll(&wait, 1, 0) == 0) server.Idle();
        const int ready = ::poll(&wait, 1, kGameLookMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return 1;  // the end of input without exit
        reader.Feed(std::string_view(chunk.data(), static_cast<size_t>(n)));
    }
}

int RunLanguageServer(const LanguageServerOptions& options)
{
    // A client that goes away makes a write fail, which ends the server, instead of a signal.
    ::signal(SIGPIPE, SIG_IGN);
    DesktopSceneServices services;
    return ServeLanguageServer(options, services, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace pellomir
