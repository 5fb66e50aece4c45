// Finding the game folder through a Wine prefix (open system.reg, parse it, walk the game's key,
// find the folder through the drive link) against reading the same file into memory, on a
// system.reg of about 50 MB: the keys of a file Wine wrote, among many thousands of made-up keys
// with their values, all in the tree order Wine writes.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Figures.h"
#include "RegistryFiller.h"
#include "TempFolder.h"
#include "platform/Stream.h"
#include "scenario/FindGamePath.h"

namespace {

using namespace pellomir;
using namespace pellomir::bench;
namespace fs = std::filesystem;

// Target size of the whole system.reg. The made-up keys fill what the Wine file leaves, and this
// is zero if that file is larger. For example, a 2 MB Wine file leaves 48 MB: 14.4 MB before the
// ProgIds point and 33.6 MB before the Vendors point.
constexpr size_t FileBytes = 50'000'000;

struct Fixture {
    // Members initialise in declaration order, and `prefix` and `systemReg` are built from `temp`,
    // so `temp` must stay first.
    testing::TempFolder temp{"pellomir_gamepath_bench"};
    std::string prefix = temp.Path() + "prefix/";
    std::string systemReg = prefix + "system.reg";
    std::string expected;

    Fixture()
    {
        std::ifstream in(PELLOMIR_TEST_DATA "wine/system.reg", std::ios::binary);
        const std::string wine{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t progIds = InsertionPoint(wine, "Software\\\\Classes\\\\Gen.Component");
        const size_t vendors = InsertionPoint(wine, "Software\\\\Wow6432Node\\\\Vendor");
        // The two insertion points must lie in order and inside the file, or the made-up keys
        // would break the tree order.
        if (progIds >= vendors || vendors >= wine.size()) throw std::runtime_error("the Wine fixture is not as expected");
        const size_t generated = FileBytes - std::min(FileBytes, wine.size());
        // One state goes to both fillers and starts from the same value on every run.
        uint32_t state = 2024;
        fs::create_directories(prefix + "dosdevices");
        fs::create_directories(temp.Path() + "drive_c/ゲーム/オルラヴェイン");
        // The link is relative to prefix/dosdevices, so "../../drive_c" reaches the drive_c folder
        // made beside the prefix.
        fs::create_directory_symlink("../../drive_c", prefix + "dosdevices/c:");
        std::ofstream out(systemReg, std::ios::binary);
        out << wine.substr(0, progIds) << ProgIds(generated * 3 / 10, state) << wine.substr(progIds, vendors - progIds)
            << Vendors(generated * 7 / 10, state) << wine.substr(vendors);
        // Closing flushes the file before the check below reads it.
        out.close();
        // Built from the canonical path so the check compares against the folder with its links
        // resolved.
        expected = fs::canonical(temp.Path() + "drive_c").string() + "/ゲーム/オルラヴェイン/";
        // Setup fails before any timing if the lookup does not find the game folder.
        if (FindGamePath(*OpenWineRegistry(prefix), nullptr) != expected)
            throw std::runtime_error("the game folder is not found in " + systemReg);
    }
};

Fixture& Shared()
{
    // Built on the first call only. main calls Shared() before registering, so writing the file is
    // never timed.
    static Fixture fixture;
    return fixture;
}

void FindThroughRegistry(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // Each iteration opens and parses the registry anew.
        const std::string folder = FindGamePath(*OpenWineRegistry(f.prefix), nullptr);
        benchmark::DoNotOptimize(folder.data());
    }
}

void ReadIntoMemory(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        FileStream file(f.systemReg, ShareRead);
        const auto size = static_cast<size_t>(file.Size());
        // The whole file goes into one buffer, which is the floor the lookup is held against.
        const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        file.ReadBuffer(bytes.get(), size);
        benchmark::DoNotOptimize(bytes.get());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Shared();
    std::printf("system.reg: %.1f MB\n", static_cast<double>(fs::file_size(Shared().systemReg)) / 1e6);
    benchmark::RegisterBenchmark("find_game_path", FindThroughRegistry)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("read_system_reg", ReadIntoMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    // Find time over read time, bounded at 2.0.
    PrintRatioFigure(recorder, "game_path_vs_read", "find_game_path", "read_system_reg", "<= 2.0");
    return 0;
}
