#include "app/lsp/LanguageServerMain.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

bool HasDisplay()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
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

std::string DesktopSceneServices::ShowLine(const std::string& path, int64_t line, const std::string& gameDir)
{
    const ScriptJumpAnswer answer = AskRunningWindow(CurrentScriptJumpSocket(), {path, line});
    if (answer.outcome == ScriptJumpOutcome::Done) return {};
    if (answer.outcome == ScriptJumpOutcome::Failed) return answer.message;
    if (!HasDisplay()) return "no Pellomir window runs, and there is no display to start one on (DISPLAY is not set)";
    if (!FileExists(path)) return "cannot show " + path + ": there is no such file";
    return StartWindow(path, line, gameDir);
}

std::optional<ScriptEncoding> DesktopSceneServices::FileEncoding(const std::string& path, ScriptEncoding asked)
{
    std::ifstream file(path, std::ios::binary);
    struct stat info {};
    if (!file || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ScriptDocument(bytes, asked).Encoding();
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
