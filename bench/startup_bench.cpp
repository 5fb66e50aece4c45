// Start-up of the editor window on the sample game, from the process's start to its window
// painted with the map list filled, against a bare Qt Widgets program showing a window of the
// same size with one label: the first text a program draws loads fontconfig's font list, a face
// and its glyphs, which no window with text escapes. All run on the offscreen platform with
// PELLOMIR_QUIT_WHEN_SHOWN, which makes them print the moment they are shown and quit; each is
// run several times, alternately, and the medians are compared. Ends with the figure; the same
// bare window without the label is printed beside it for information. Then the editor on the
// large game (see LargeGame.h; written when missing: 1,000 maps, 2,000 archives, 3,000 NPCs)
// against the editor on the sample game: startup_large_vs_sample.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Figures.h"
#include "FrameTiming.h"
#include "LargeGame.h"
#include "SampleGameFolder.h"

extern char** environ;

namespace pellomir {
namespace {

constexpr int Runs = 15;
constexpr const char* WindowWidth = "817";  // the editor window's fixed size
constexpr const char* WindowHeight = "646";

// Starts `arguments` and returns the milliseconds from just before the start to the moment the
// program says it was shown; negative when it did not say so.
double MillisecondsToShown(std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Qt's notes (a bare program prints some) would only clutter the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);

    long long shown = 0;
    const size_t at = output.find("shown ");
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "shown %lld", &shown) != 1) return -1;
    const auto startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return static_cast<double>(shown - startNs) / 1e6;
}

}  // namespace
}  // namespace pellomir

int main()
{
    using namespace pellomir;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PELLOMIR_QUIT_WHEN_SHOWN", "1", 1);
    SampleGameFolder game;
    const std::vector<std::string> editor = {PELLOMIR_EXECUTABLE, "--game-dir", game.Path()};
    const std::vector<std::string> bare = {BARE_WINDOW_EXECUTABLE, WindowWidth, WindowHeight};
    const std::vector<std::string> labelled = {BARE_WINDOW_EXECUTABLE, WindowWidth, WindowHeight, "Chara:"};

    // One run of each first, unmeasured: the file system cache and font caches warm up.
    if (MillisecondsToShown(editor) < 0 || MillisecondsToShown(bare) < 0 || MillisecondsToShown(labelled) < 0) {
        std::fprintf(stderr, "a program did not report its window shown\n");
        return 1;
    }
    std::vector<double> editorTimes, bareTimes, labelledTimes;
    for (int i = 0; i < Runs; ++i) {
        editorTimes.push_back(MillisecondsToShown(editor));
        bareTimes.push_back(MillisecondsToShown(bare));
        labelledTimes.push_back(MillisecondsToShown(labelled));
    }
    if (std::min({*std::min_element(editorTimes.begin(), editorTimes.end()),
                  *std::min_element(bareTimes.begin(), bareTimes.end()),
                  *std::min_element(labelledTimes.begin(), labelledTimes.end())}) < 0) {
        std::fprintf(stderr, "a program did not report its window shown\n");
        return 1;
    }
    const double editorMedian = Median(editorTimes), bareMedian = Median(bareTimes);
    const double labelledMedian = Median(labelledTimes);
    std::printf("start-up to the window shown, median of %d runs: editor %.1f ms, bare Qt window %.1f ms, "
                "bare window with one label %.1f ms\n",
                Runs, editorMedian, bareMedian, labelledMedian);
    std::printf("bare window with one label / bare window = %.2f\n", labelledMedian / bareMedian);
    std::printf("figure startup_vs_bare_qt = %.2f\n", editorMedian / bareMedian);
    PrintFigure("startup_vs_labelled_qt", editorMedian / labelledMedian, "<= 1.15");

    // The large game with its NPC table (taken from the configuration folder), against the
    // sample game with the built-in table.
    const bench::LargeGame large = bench::EnsureLargeGame();
    const std::vector<std::string> onLarge = {PELLOMIR_EXECUTABLE, "--game-dir", large.game};
    const auto withConfig = [](const std::string& config, const std::vector<std::string>& arguments) {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        return MillisecondsToShown(arguments);
    };
    const std::string noConfig = large.root + "no-config";
    withConfig(large.config, onLarge);
    std::vector<double> largeTimes, sampleTimes;
    for (int i = 0; i < Runs; ++i) {
        largeTimes.push_back(withConfig(large.config, onLarge));
        sampleTimes.push_back(withConfig(noConfig, editor));
    }
    if (std::min(*std::min_element(largeTimes.begin(), largeTimes.end()),
                 *std::min_element(sampleTimes.begin(), sampleTimes.end())) < 0) {
        std::fprintf(stderr, "the editor did not report its window shown on the large game\n");
        return 1;
    }
    std::printf("the editor shown on the large game %.1f ms, on the sample game %.1f ms (median of %d runs)\n",
                Median(largeTimes), Median(sampleTimes), Runs);
    PrintFigure("startup_large_vs_sample", Median(largeTimes) / Median(sampleTimes), "<= 1.2");
    return 0;
}
