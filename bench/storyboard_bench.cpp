// `pellomir storyboard` against what a writer would do without it: run `pellomir render` once per
// scene. Both are whole processes, timed by the wall clock (in turns, see main) and measured for
// CPU time and peak memory by the kernel (wait4), on a 500-line script over the sample game that
// mixes background and dialogue lines over the three listed maps with comment lines between.
//
//   storyboard_speedup_vs_render       the renders' total time over the storyboard's
//   storyboard_peak_memory_vs_render   the storyboard's peak less the maps and archives it keeps
//                                      loaded, over the peak of the heaviest single render
//   storyboard_memory_growth_10x       the storyboard's peak on a script ten times as long, over
//                                      its peak on the 500-line one: memory does not follow length
//   check_vs_storyboard                a check of the same script over its storyboard, both run in
//                                      this process from a cold start (the game's files loaded
//                                      anew), by CPU time of all threads: what the checker costs
//                                      against drawing, without the program's start, which both
//                                      commands pay alike (the whole commands' times are printed)
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include <sstream>

#include "Figures.h"
#include "SampleGameFolder.h"
#include "SampleScript.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/StoryboardCommand.h"
#include "formats/D2m.h"
#include "formats/Dtx.h"
#include "platform/Format.h"

extern char** environ;

namespace pellomir {
namespace {

namespace fs = std::filesystem;

struct Measured {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // user and system, all threads
    long peakKb = 0;
};

// Runs the program with `arguments`, its output thrown away; raises nothing, reports a failure.
Measured RunProcess(const std::vector<std::string>& arguments, bool mustSucceed = true)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Measured measured;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    measured.peakKb = usage.ru_maxrss;
    measured.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    if (mustSucceed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        std::fprintf(stderr, "failed: %s ...\n", arguments.at(1).c_str());
        std::exit(1);
    }
    return measured;
}

// What the maps and archives a script uses cost on the heap once loaded, as the storyboard keeps them.
long LoadedKb(const std::string& game, const Script& script)
{
    const size_t before = mallinfo2().uordblks;
    std::vector<TD2m> maps(script.maps.size());
    size_t i = 0;
    for (const int32_t number : script.maps) maps[i++].Open(game + Format("Map/%.4d.d2m.zip", number));
    std::vector<TDtx> archives(script.archives.size());
    i = 0;
    for (const std::string& name : script.archives) archives[i++].LoadFromFile(game + "TEX/" + name);
    return static_cast<long>((mallinfo2().uordblks - before) / 1024);
}

Measured Storyboard(const std::string& scriptPath, const std::string& game, const std::string& out)
{
    fs::remove_all(out);
    return RunProcess({PELLOMIR_EXECUTABLE, "storyboard", scriptPath, "--game-dir", game, "--out", out});
}

Measured Check(const std::string& scriptPath, const std::string& game)
{
    return RunProcess({PELLOMIR_EXECUTABLE, "check", scriptPath, "--game-dir", game});
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of `body` in this process, its threads included.
template <typename Body>
double CpuSecondsOf(Body body)
{
    const double before = ProcessCpuSeconds();
    body();
    return ProcessCpuSeconds() - before;
}

Measured Render(const Scene& scene, const std::string& game, const std::string& out)
{
    std::vector<std::string> arguments = {PELLOMIR_EXECUTABLE, "render", "--game-dir", game, "--out", out};
    if (scene.bg) arguments.insert(arguments.end(), {"--bg", *scene.bg});
    if (scene.dialogue) arguments.insert(arguments.end(), {"--dialogue", *scene.dialogue});
    return RunProcess(arguments);
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    // The check lays text out in the dialogue font and the storyboard draws it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SampleGameFolder sample;
    const std::string game = sample.Path();
    const std::string work = game + "bench/";
    fs::create_directories(work);

    const Script script = MakeScript(500);
    const std::string scriptPath = work + "script.txt";
    std::ofstream(scriptPath, std::ios::binary) << script.bytes;
    // The machine is shared: they are measured in turns, a storyboard run, a check run and then a
    // fifth of the renders, five times over, so that all meet the same neighbours. The storyboard's
    // and the check's times are the medians of their five runs; the renders' is their sum, every
    // scene rendered once.
    constexpr int kRounds = 5;
    std::vector<Measured> storyboards;
    std::vector<Measured> checks;
    Measured renders;
    long renderPeak = 0;
    for (int round = 0; round < kRounds; ++round) {
        storyboards.push_back(Storyboard(scriptPath, game, work + "storyboard"));
        checks.push_back(Check(scriptPath, game));
        for (size_t i = static_cast<size_t>(round); i < script.scenes.size(); i += kRounds) {
            const Measured m = Render(script.scenes[i], game, work + "render.png");
            renders.seconds += m.seconds;
            renders.cpuSeconds += m.cpuSeconds;
            renderPeak = std::max(renderPeak, m.peakKb);
        }
    }
    std::sort(storyboards.begin(), storyboards.end(),
              [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
    const Measured storyboard = storyboards[kRounds / 2];
    long storyboardPeak = 0;
    for (const Measured& m : storyboards) storyboardPeak = std::max(storyboardPeak, m.peakKb);
    std::printf("storyboard: %zu scenes in %.2f s (%.2f s of CPU), peak %ld KB\n", script.scenes.size(), storyboard.seconds,
                storyboard.cpuSeconds, storyboardPeak);
    std::printf("render once per scene: %zu runs in %.2f s (%.2f s of CPU), peak of one %ld KB\n", script.scenes.size(),
                renders.seconds, renders.cpuSeconds, renderPeak);
    std::printf("CPU time, renders over storyboard: %.2f\n", renders.cpuSeconds / storyboard.cpuSeconds);
    const auto bySeconds = [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; };
    std::sort(checks.begin(), checks.end(), bySeconds);
    const Measured check = checks[kRounds / 2];
    std::printf("check: 500 lines in %.2f s (%.2f s of CPU)\n", check.seconds, check.cpuSeconds);
    // As whole commands the program's start, its first use of the fonts and the game's files
    // loaded from scratch are most of a check's time.
    std::printf("whole commands, check over storyboard: %.2f by the clock, %.2f by CPU time\n",
                check.seconds / storyboard.seconds, check.cpuSeconds / storyboard.cpuSeconds);

    const long loaded = LoadedKb(game, script);
    std::printf("maps and archives the script uses: %zu + %zu files, %ld KB loaded\n", script.maps.size(),
                script.archives.size(), loaded);

    const Script longer = MakeScript(5000);
    const std::string longerPath = work + "script-long.txt";
    std::ofstream(longerPath, std::ios::binary) << longer.bytes;
    const Measured longRun = Storyboard(longerPath, game, work + "storyboard-long");
    std::printf("storyboard of %zu scenes: %.2f s, peak %ld KB\n", longer.scenes.size(), longRun.seconds,
                longRun.peakKb);

    PrintFigure("storyboard_speedup_vs_render", renders.seconds / storyboard.seconds, ">= 8");
    const auto ratio = [](long a, long b) { return static_cast<double>(a) / static_cast<double>(b); };
    PrintFigure("storyboard_peak_memory_vs_render", ratio(storyboardPeak - loaded, renderPeak), "<= 1.5");
    PrintFigure("storyboard_memory_growth_10x", ratio(longRun.peakKb, storyboardPeak), "<= 1.1");
    std::vector<double> checkCpu, storyboardCpu;
    for (int round = 0; round < kRounds; ++round) {
        std::ostringstream messages;
        checkCpu.push_back(CpuSecondsOf([&] { RunCheck({.script = scriptPath, .gameDir = game}, messages); }));
        fs::remove_all(work + "in-process");
        storyboardCpu.push_back(CpuSecondsOf([&] {
            RunStoryboard({.script = scriptPath, .gameDir = game, .outFolder = work + "in-process"}, messages);
        }));
    }
    std::sort(checkCpu.begin(), checkCpu.end());
    std::sort(storyboardCpu.begin(), storyboardCpu.end());
    std::printf("in this process: check %.3f s, storyboard %.3f s of CPU\n", checkCpu[kRounds / 2],
                storyboardCpu[kRounds / 2]);
    PrintFigure("check_vs_storyboard", checkCpu[kRounds / 2] / storyboardCpu[kRounds / 2], "<= 0.1");
    return 0;
}
