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
#include "TempFolder.h"
#include "platform/Stream.h"
#include "scenario/FindGamePath.h"

namespace {

using namespace pellomir;
namespace fs = std::filesystem;

constexpr size_t FileBytes = 50'000'000;

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text).substr(0, static_cast<size_t>(digits));
}

// One key section as Wine writes it: path line, time option, values.
void Section(std::string& out, const std::string& path, uint32_t& state)
{
    out += "[" + path + "] 1797461375\n#time=1dd8dafb9" + Hex(Next(state), 6) + "\n";
    switch (Next(state) % 4) {
    case 0:
        out += "@=\"Generated component " + Hex(Next(state), 6) + "\"\n";
        break;
    case 1:
        out += "@=\"C:\\\\windows\\\\system32\\\\gen" + Hex(Next(state), 4) + ".dll\"\n\"ThreadingModel\"=\"Both\"\n";
        break;
    case 2: {
        out += "\"Blob\"=hex:";
        const int bytes = 20 + static_cast<int>(Next(state) % 60);
        for (int i = 0; i < bytes; ++i) {
            out += Hex(Next(state) & 0xFF, 2);
            if (i + 1 < bytes) out += (i % 24 == 23) ? ",\\\n  " : ",";
        }
        out += "\n\"Version\"=dword:" + Hex(Next(state), 8) + "\n";
        break;
    }
    default:
        out += "\"\\x540d\\x524d\"=str(2):\"\\x30c6\\x30b9\\x30c8 " + Hex(Next(state), 4) + "\"\n";
        break;
    }
    out += "\n";
}

// A key's path from a section line, its names split and ASCII lowered: enough to order the
// made-up keys, which are ASCII, among Wine's.
std::vector<std::string> SortKey(std::string_view path)
{
    std::vector<std::string> names(1);
    for (size_t i = 0; i < path.size(); ++i) {
        if (path.substr(i, 2) == "\\\\") {
            names.emplace_back();
            ++i;
        } else {
            names.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
        }
    }
    return names;
}

// Where a block of keys starting with `path` goes among the sections of `wine`, which Wine wrote
// in tree order: before the first section that sorts after it.
size_t InsertionPoint(const std::string& wine, const std::string& path)
{
    const std::vector<std::string> key = SortKey(path);
    for (size_t line = wine.find("\n["); line != std::string::npos; line = wine.find("\n[", line + 1)) {
        const size_t end = wine.find(']', line);
        if (SortKey(std::string_view(wine).substr(line + 2, end - line - 2)) > key) return line + 1;
    }
    return wine.size();
}

// Made-up program identifiers below Software\Classes, and vendors below Software\Wow6432Node,
// with names that sort as they are made (zero-padded), each written with its subtree.
std::string ProgIds(size_t bytes, uint32_t& state)
{
    std::string out;
    for (uint32_t id = 0; out.size() < bytes; ++id) {
        const std::string key = "Software\\\\Classes\\\\Gen.Component" + Hex(id, 5);
        Section(out, key, state);
        Section(out, key + "\\\\CLSID", state);
        Section(out, key + "\\\\CurVer", state);
    }
    return out;
}

std::string Vendors(size_t bytes, uint32_t& state)
{
    std::string out;
    for (uint32_t vendor = 0; out.size() < bytes; ++vendor) {
        const std::string key = "Software\\\\Wow6432Node\\\\Vendor" + Hex(vendor, 5);
        for (uint32_t p = 0; p < 3; ++p) {
            const std::string product = key + "\\\\Product" + Hex(p, 2);
            Section(out, product, state);
            Section(out, product + "\\\\Settings", state);
            Section(out, product + "\\\\Settings\\\\\\x8a2d\\x5b9a", state);
        }
    }
    return out;
}

struct Fixture {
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
        if (progIds >= vendors || vendors >= wine.size()) throw std::runtime_error("the Wine fixture is not as expected");
        const size_t generated = FileBytes - std::min(FileBytes, wine.size());
        uint32_t state = 2024;
        fs::create_directories(prefix + "dosdevices");
        fs::create_directories(temp.Path() + "drive_c/ゲーム/オルラヴェイン");
        fs::create_directory_symlink("../../drive_c", prefix + "dosdevices/c:");
        std::ofstream out(systemReg, std::ios::binary);
        out << wine.substr(0, progIds) << ProgIds(generated * 3 / 10, state) << wine.substr(progIds, vendors - progIds)
            << Vendors(generated * 7 / 10, state) << wine.substr(vendors);
        out.close();
        expected = fs::canonical(temp.Path() + "drive_c").string() + "/ゲーム/オルラヴェイン/";
        if (FindGamePath(*OpenWineRegistry(prefix), nullptr) != expected)
            throw std::runtime_error("the game folder is not found in " + systemReg);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void FindThroughRegistry(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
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
    PrintRatioFigure(recorder, "game_path_vs_read", "find_game_path", "read_system_reg", "<= 2.0");
    return 0;
}
