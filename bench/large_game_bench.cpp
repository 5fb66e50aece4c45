// The command line, the language server and the game folder search on a game of full size (see
// LargeGame.h; written when missing), each against the same work on the sample game or against a
// floor, measured in this one run:
//
//   lsp_map_completion_frames        the first map completion after "bg," of a fresh `pellomir lsp`
//                                    on the large game (1,000 maps listed with their sizes), from
//                                    the request written to the answer read, in 60 Hz frames
//   lsp_map_completion_again_frames  every later one in the same server
//   lsp_memory_large_mib             that server's resident memory after opening the 100 scripts
//                                    and hovering one dialogue line of each
//   find_game_vs_read                finding the game across the 40 prefixes (the key in the last
//                                    one searched) against reading their system.reg bytes once
//   find_game_prefix_skip            the same with the key in the first prefix, against the last
//   storyboard_large_vs_sample_per_scene  CPU time per scene of `pellomir storyboard` of three of
//                                    the 100 scripts on the large game (those that show three of
//                                    the largest maps) against a script of the same length on the
//                                    sample game
//   storyboard_large_peak_mib        the largest peak memory of those storyboards
//   check_folder_vs_storyboard       `check` of the 100 scripts in this process, against their
//                                    storyboard (the CPU time per scene measured, times their scenes)
//
// Times are CPU time where the figure allows (the machine is shared), else the median of several
// runs by the wall clock.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Figures.h"
#include "FrameTiming.h"
#include "LargeGame.h"
#include "SampleGameFolder.h"
#include "SampleScript.h"
#include "TempFolder.h"
#include "app/cli/CheckCommand.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/MessageReader.h"
#include "app/lsp/Uri.h"
#include "platform/Cp932.h"
#include "platform/Stream.h"
#include "scenario/FindGamePath.h"

extern char** environ;

namespace pellomir {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's environment with `changes` made (an empty value removes the variable).
std::vector<std::string> EnvironmentWith(const Environment& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct Measured {
    double cpuSeconds = 0;  // user and system, all threads
    double seconds = 0;     // wall clock
    long peakKb = 0;
    int status = -1;
};

// Runs a program to its end, its output thrown away.
Measured RunProcess(std::vector<std::string> arguments, const Environment& changes)
{
    std::vector<std::string> environment = EnvironmentWith(changes);
    std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Measured measured;
    const auto started = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return measured;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    measured.seconds = MillisecondsSince(started) / 1000;
    measured.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measured.peakKb = usage.ru_maxrss;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measured;
}

// `pellomir lsp` in a process of its own, spoken to over pipes as an editor does.
class LspProcess {
public:
    LspProcess(const std::string& gameDir, const Environment& changes)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipe");
        std::vector<std::string> arguments = {PELLOMIR_EXECUTABLE, "lsp", "--game-dir", gameDir};
        std::vector<std::string> environment = EnvironmentWith(changes);
        std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
        if (spawned != 0) throw std::runtime_error("cannot start the language server");
        Request(1, "initialize", {{"capabilities", Json::object()}});
        Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    }
    ~LspProcess()
    {
        try {
            Send({{"jsonrpc", "2.0"}, {"id", 9999}, {"method", "shutdown"}});
            Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
        } catch (const std::exception&) {
            // Ended already: nothing to tell it.
        }
        ::close(toServer_);
        ::close(fromServer_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    LspProcess(const LspProcess&) = delete;
    LspProcess& operator=(const LspProcess&) = delete;

    void Send(const Json& message)
    {
        const std::string framed = FrameMessage(JsonText(message));
        for (size_t written = 0; written < framed.size();) {
            const ssize_t n = ::write(toServer_, framed.data() + written, framed.size() - written);
            if (n <= 0) throw std::runtime_error("the language server stopped reading");
            written += static_cast<size_t>(n);
        }
    }

    // Sends a request and reads the server's messages up to its answer, which it returns.
    Json Request(int id, const std::string& method, const Json& params)
    {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
        for (;;) {
            const Json message = Json::parse(NextBody());
            if (message.contains("id") && message["id"] == id && !message.contains("method")) return message;
        }
    }

    void Open(const std::string& uri, const std::string& text)
    {
        Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", uri}, {"languageId", "pellomir"}, {"version", 1}, {"text", text}}}}}});
    }

    // The CPU time the server's threads have had so far, in milliseconds (the scheduler's own
    // count, in nanoseconds).
    double CpuMilliseconds() const
    {
        double total = 0;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
            std::istringstream stat(ReadAll(task.path().string() + "/schedstat"));
            double nanoseconds = 0;
            stat >> nanoseconds;
            total += nanoseconds / 1e6;
        }
        return total;
    }

    // The server's resident memory now, in KiB.
    long ResidentKb() const
    {
        std::istringstream status(ReadAll("/proc/" + std::to_string(pid_) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return -1;
    }

private:
    std::string NextBody()
    {
        for (;;) {
            const size_t headerEnd = buffer_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t field = buffer_.find("Content-Length:");
                const size_t length = std::stoul(buffer_.substr(field + 15, headerEnd - field - 15));
                if (buffer_.size() >= headerEnd + 4 + length) {
                    std::string body = buffer_.substr(headerEnd + 4, length);
                    buffer_.erase(0, headerEnd + 4 + length);
                    return body;
                }
            }
            char piece[65536];
            const ssize_t n = ::read(fromServer_, piece, sizeof piece);
            if (n <= 0) throw std::runtime_error("the language server ended");
            buffer_.append(piece, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = 0;
    int toServer_ = -1, fromServer_ = -1;
    std::string buffer_;
};

Json CompletionAt(const std::string& uri, int line, int character)
{
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// The map completions: the first of each fresh server, then every later one.
void MapCompletion(const bench::LargeGame& large, const Environment& environment, const std::string& work)
{
    const std::string script = work + "maps.txt";
    std::ofstream(script, std::ios::binary) << "bg,\r\n16,1,村人,こんにちは\r\n";
    const std::string uri = FileUriOf(script);
    std::vector<double> firsts, agains, firstsCpu, againsCpu;
    size_t items = 0;
    for (int round = 0; round < 5; ++round) {
        LspProcess server(large.game, environment);
        server.Open(uri, "bg,\n16,1,村人,こんにちは\n");
        server.Request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
        for (int i = 0; i < 12; ++i) {
            const auto started = Clock::now();
            const double cpuStarted = server.CpuMilliseconds();
            const Json answer = server.Request(10 + i, "textDocument/completion", CompletionAt(uri, 0, 3));
            (i == 0 ? firsts : agains).push_back(MillisecondsSince(started));
            (i == 0 ? firstsCpu : againsCpu).push_back(server.CpuMilliseconds() - cpuStarted);
            items = answer["result"]["items"].size();
        }
    }
    // The server's CPU time stands for the wait on a machine that runs nothing else; the clock,
    // which a loaded machine stretches, is printed beside it.
    std::printf("map completion on the large game: %zu maps; the first %.1f ms of the server's CPU time (%.1f ms by "
                "the clock), every later one %.2f ms (%.2f ms by the clock)\n",
                items, Median(firstsCpu), Median(firsts), Median(againsCpu), Median(agains));
    PrintFigure("lsp_map_completion_frames", Median(firstsCpu) / kFrameMilliseconds, "<= 1");
    PrintFigure("lsp_map_completion_again_frames", Median(againsCpu) / kFrameMilliseconds, "<= 0.1");
}

void LanguageServerMemory(const bench::LargeGame& large, const Environment& environment)
{
    LspProcess server(large.game, environment);
    const long before = server.ResidentKb();
    int id = 100;
    for (const std::string& script : large.scripts) {
        const std::string uri = FileUriOf(script);
        server.Open(uri, Cp932ToUtf8(ReadAll(script)));
        // Line 2 is a dialogue line over the script's first map.
        server.Request(id++, "textDocument/hover", CompletionAt(uri, 1, 0));
    }
    const long after = server.ResidentKb();
    std::printf("the language server on the large game: %.0f MiB resident after starting, %.0f MiB after opening "
                "the %zu scripts and a hover in each\n",
                static_cast<double>(before) / 1024, static_cast<double>(after) / 1024, large.scripts.size());
    PrintFigure("lsp_memory_large_mib", static_cast<double>(after) / 1024, "<= 400");
}

void FindGame(const bench::LargeGame& large)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* prefixVariable = std::getenv("WINEPREFIX");
    const std::string savedPrefix = prefixVariable ? prefixVariable : "";
    ::unsetenv("WINEPREFIX");
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(large.home))
        if (entry.path().filename() == "system.reg") files.push_back(entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(large.root + "SteamLibrary"))
        if (entry.path().filename() == "system.reg") files.push_back(entry.path().string());
    const auto search = [&](const std::string& inHome, std::string& folder) {
        ::setenv("HOME", inHome.c_str(), 1);
        const double started = CpuMilliseconds();
        folder = SearchGameFolder().folder;
        return CpuMilliseconds() - started;
    };
    const auto read = [&] {
        const double started = CpuMilliseconds();
        std::vector<uint8_t> bytes;
        for (const std::string& file : files) {
            FileStream stream(file, ShareRead);
            bytes.resize(static_cast<size_t>(stream.Size()));
            stream.ReadBuffer(bytes.data(), bytes.size());
        }
        return CpuMilliseconds() - started;
    };
    std::string last, first;
    search(large.home, last);  // the file system cache warmed
    std::vector<double> lastTimes, firstTimes, readTimes;
    for (int round = 0; round < 7; ++round) {
        lastTimes.push_back(search(large.home, last));
        firstTimes.push_back(search(large.homeFirst, first));
        readTimes.push_back(read());
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    if (!savedPrefix.empty()) ::setenv("WINEPREFIX", savedPrefix.c_str(), 1);
    uintmax_t bytes = 0;
    for (const std::string& file : files) bytes += fs::file_size(file);
    std::printf("the game across %zu prefixes (%.0f MB of system.reg): found in %.1f ms of CPU time with the key in the "
                "last, %.1f ms in the first; reading the files %.1f ms%s\n",
                files.size(), static_cast<double>(bytes) / 1e6, Median(lastTimes), Median(firstTimes), Median(readTimes),
                last.empty() || first != last ? " (the game was NOT found alike in both)" : "");
    PrintFigure("find_game_vs_read", Median(lastTimes) / Median(readTimes), "<= 1.5");
    PrintFigure("find_game_prefix_skip", Median(firstTimes) / Median(lastTimes), "<= 0.1");
}

size_t Pictures(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".png";
    return count;
}

void Storyboards(const bench::LargeGame& large, const Environment& environment, const std::string& work)
{
    // The sample game with a script as long as the large game's, each cold in a process of its own.
    SampleGameFolder sample;
    const std::string sampleScript = work + "sample-script.txt";
    std::ofstream(sampleScript, std::ios::binary) << MakeScript(bench::kLargeScriptLines).bytes;
    const Environment sampleEnvironment = {{"XDG_CONFIG_HOME", work + "no-config"}};
    const auto storyboard = [&](const std::string& script, const std::string& game, const Environment& changes,
                                size_t& scenes) {
        const std::string out = work + "out/";
        fs::remove_all(out);
        const Measured measured = RunProcess(
            {PELLOMIR_EXECUTABLE, "storyboard", script, "--game-dir", game, "--out", out}, changes);
        scenes = Pictures(out);
        if (measured.status != 0) std::printf("storyboard of %s ended with status %d\n", script.c_str(), measured.status);
        return measured;
    };
    size_t sampleScenes = 0;
    const Measured onSample = storyboard(sampleScript, sample.Path(), sampleEnvironment, sampleScenes);
    double largeCpu = 0;
    size_t largeScenes = 0;
    long peakKb = 0;
    // Scripts 10, 71 and 96 walk over three of the largest maps (2,000 cells a side) among others.
    for (const size_t index : {size_t{9}, size_t{70}, size_t{95}}) {
        size_t scenes = 0;
        const Measured measured = storyboard(large.scripts[index], large.game, environment, scenes);
        largeCpu += measured.cpuSeconds;
        largeScenes += scenes;
        peakKb = std::max(peakKb, measured.peakKb);
    }
    const double samplePerScene = onSample.cpuSeconds / static_cast<double>(std::max<size_t>(sampleScenes, 1));
    const double largePerScene = largeCpu / static_cast<double>(std::max<size_t>(largeScenes, 1));
    std::printf("storyboard, CPU time per scene: %.2f ms on the large game (%zu scenes of 3 scripts), %.2f ms on the "
                "sample (%zu scenes); peak memory %.0f MiB on the large game, %.0f MiB on the sample\n",
                largePerScene * 1000, largeScenes, samplePerScene * 1000, sampleScenes,
                static_cast<double>(peakKb) / 1024, static_cast<double>(onSample.peakKb) / 1024);
    PrintFigure("storyboard_large_vs_sample_per_scene", largePerScene / samplePerScene, "<= 1.3");
    PrintFigure("storyboard_large_peak_mib", static_cast<double>(peakKb) / 1024, "<= 512");

    // The check of all 100 scripts in this process, against drawing their scenes at the measured
    // time per scene (every script has as many scenes as the three drawn, by how they are made).
    const double started = CpuMilliseconds();
    int64_t findings = 0;
    for (const std::string& script : large.scripts) {
        std::ostringstream out;
        const CheckResult result = RunCheck({.script = script, .gameDir = large.game, .executableFolder = large.game}, out);
        findings += result.errors + result.warnings;
    }
    const double checkSeconds = (CpuMilliseconds() - started) / 1000;
    const double storyboardSeconds = largePerScene * static_cast<double>(largeScenes) / 3 * static_cast<double>(large.scripts.size());
    std::printf("check of the %zu scripts: %.2f s of CPU time (%lld findings); their storyboard about %.0f s\n",
                large.scripts.size(), checkSeconds, static_cast<long long>(findings), storyboardSeconds);
    PrintFigure("check_folder_vs_storyboard", checkSeconds / storyboardSeconds, "<= 0.1");
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A language server that ends early fails its read, not this program.
    std::signal(SIGPIPE, SIG_IGN);
    const bench::LargeGame large = bench::EnsureLargeGame();
    const testing::TempFolder work("pellomir_large_bench");
    // The large game's NPC table, and pictures in a cache of the run's own.
    const Environment environment = {{"XDG_CONFIG_HOME", large.config}, {"XDG_CACHE_HOME", work.Path() + "cache"}};

    // A name on the command line (completion, memory, find, storyboard) runs that part alone.
    const auto wanted = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
    if (wanted("completion")) MapCompletion(large, environment, work.Path());
    if (wanted("memory")) LanguageServerMemory(large, environment);
    if (wanted("find")) FindGame(large);
    if (wanted("storyboard")) Storyboards(large, environment, work.Path());
    return 0;
}
