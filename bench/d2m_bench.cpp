// Map loading and drawing on a large map: Open (inflate + parse) against zlib's uncompress alone,
// DrawMap against the literal reference renderer, and the loaded map's heap against its
// unpacked size. Ends with one "figure" line per ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>

#include "formats/D2m.h"
#include "reference/D2mReference.h"
#include "sample/D2mWriter.h"
#include "sample/PackedWriter.h"

// Live heap bytes as the allocator hands them out (usable sizes, so rounding counts too).
namespace {
std::atomic<int64_t> liveHeapBytes{0};
}

void* operator new(size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    liveHeapBytes += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (p == nullptr) return;
    liveHeapBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace pellomir {
namespace {

// A diamond floor tile 96 x 48 around its cell, or a tall object standing on it.
TD2mPanelImage MakeImage(uint16_t id, bool tall, std::mt19937& rng)
{
    TD2mPanelImage image;
    image.Type = static_cast<uint8_t>(id % 2 == 0 ? 3 : 4);
    image.Id = id;
    const int base = static_cast<int>(rng() % 0x10000);
    for (size_t i = 0; i < image.Palette.size(); ++i) image.Palette[i] = static_cast<uint16_t>(base + 37 * i);
    std::vector<uint8_t> row;
    if (!tall) {
        for (int32_t y = 0; y < 48; ++y) {
            const int32_t half = 4 * (y < 24 ? y : 47 - y) + 4;
            row.resize(static_cast<size_t>(half));
            for (auto& p : row) p = static_cast<uint8_t>(rng());
            image.AddRun(48 - half / 2, y, row);
        }
        image.OffsetY = -24;
    } else {
        for (int32_t y = 0; y < 120; ++y) {
            const int32_t width = y < 80 ? 56 - std::abs(40 - y) / 2 : 10;  // crown, then trunk
            row.resize(static_cast<size_t>(width));
            for (auto& p : row) p = static_cast<uint8_t>(rng());
            image.AddRun(48 - width / 2, y, row);
        }
        image.OffsetY = -120;
    }
    return image;
}

// The map every figure is measured on, as the bytes of a packed map file.
std::vector<uint8_t> LargeMapFile()
{
    std::mt19937 rng(1234);
    TD2m map;
    map.SetSize(312, 312);  // 24 x 24 full blocks
    constexpr uint16_t Tiles = 48, Objects = 16;
    for (uint16_t id = 1; id <= Tiles + Objects; ++id) map.AddPanelImage(MakeImage(id, id > Tiles, rng));
    for (size_t i = 0; i < map.Plans.size(); ++i) {
        TD2mPlan& block = map.Plans[i];
        block.SetCellSize(13, 13);
        block.PixelHeight = static_cast<uint16_t>(rng() % 200);
        const bool own = i % 10 == 3;
        if (own)
            for (uint16_t id = 1; id <= 3; ++id) block.AddPanelImage(MakeImage(id, false, rng));
        for (TD2mCell& cell : block.Cells) {
            const uint32_t pick = rng() % 100;
            if (own)
                cell.PanelId = pick < 5 ? 0 : 1 + pick % 3;
            else
                cell.PanelId = pick < 5 ? 0 : pick < 90 ? 1 + rng() % Tiles : 1 + Tiles + rng() % Objects;
        }
    }
    const std::vector<uint8_t> stream = WriteD2m(map);
    return PackBytes(stream);
}

struct Fixture {
    std::vector<uint8_t> packed = LargeMapFile();
    std::string path = "/tmp/d2m_bench_" + std::to_string(::getpid()) + ".d2m.zip";
    uLongf unpackedSize = 0;
    TD2m map;
    std::vector<std::pair<int32_t, int32_t>> views;

    Fixture()
    {
        WriteFileBytes(path, packed);
        unpackedSize = static_cast<uLongf>(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24);
        map.Open(path);
        // A spread over the whole map, as a user scrolls it.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) views.emplace_back(map.Width * 96 * (2 * i + 1) / 8, map.Height * 48 * (2 * j + 1) / 8);
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Open(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        TD2m map;
        map.Open(f.path);
        benchmark::DoNotOptimize(map.Plans.data());
    }
}

void Uncompress(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8_t> out(f.unpackedSize);
    for (auto _ : state) {
        uLongf size = f.unpackedSize;
        if (uncompress(out.data(), &size, f.packed.data() + 4, static_cast<uLong>(f.packed.size() - 4)) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void DrawFast(benchmark::State& state)
{
    Fixture& f = Shared();
    Surface16 surface(800, 480);
    for (auto _ : state)
        for (const auto& [x, y] : f.views) f.map.DrawMap(x, y, surface);
}

void DrawReference(benchmark::State& state)
{
    Fixture& f = Shared();
    Surface16 surface(800, 480);
    for (auto _ : state)
        for (const auto& [x, y] : f.views) reference::DrawMap(f.map, x, y, surface);
}

BENCHMARK(Open)->Unit(benchmark::kMillisecond);
BENCHMARK(Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFast)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawReference)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration for the figures: all four are single-threaded,
// and on a shared machine CPU time is the steadier measure.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred) times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    benchmark::Initialize(&argc, argv);
    Fixture& f = Shared();

    // Every pixel of both renderers agrees before anything is timed.
    for (const auto& [x, y] : f.views) {
        Surface16 fast(800, 480), literal(800, 480);
        f.map.DrawMap(x, y, fast);
        reference::DrawMap(f.map, x, y, literal);
        if (!(fast == literal)) {
            std::fprintf(stderr, "renderers differ at view %d,%d\n", x, y);
            return 1;
        }
    }

    const int64_t before = liveHeapBytes;
    auto* loaded = new TD2m;
    loaded->Open(f.path);
    const double heapRatio = static_cast<double>(liveHeapBytes - before) / static_cast<double>(f.unpackedSize);
    delete loaded;

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::printf("map: %d x %d cells, %zu bytes packed, %lu unpacked\n", f.map.Width, f.map.Height, f.packed.size(),
                static_cast<unsigned long>(f.unpackedSize));
    std::printf("figure d2m_open_vs_uncompress = %.2f (goal <= 2.0)\n",
                recorder.times["Open"] / recorder.times["Uncompress"]);
    std::printf("figure d2m_draw_speedup_vs_reference = %.1f (goal >= 5)\n",
                recorder.times["DrawReference"] / recorder.times["DrawFast"]);
    std::printf("figure d2m_heap_vs_unpacked = %.2f (goal <= 1.5)\n", heapRatio);
    return 0;
}
