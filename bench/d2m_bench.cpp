// Map loading and drawing on a large map: Open (inflate + parse) against zlib's uncompress alone,
// DrawMap against the literal reference renderer, the loaded map's heap against its unpacked
// size, and the overview in the editor's free area against opening the map, so that showing it
// beside every map choice costs no more than the choice itself. Ends with one "figure" line per
// ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "Figures.h"
#include "SampleGameFolder.h"
#include "reference/D2mOverviewReference.h"
#include "reference/D2mReference.h"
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

// The map every figure is measured on: the sample game's large map, as the bytes of its file.
std::vector<uint8_t> LargeMapFile()
{
    return SampleGameFolder().ReadFile("Map/0900.d2m.zip");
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

// The editor's free area beside the map page's controls.
constexpr int32_t OverviewWidth = 370, OverviewHeight = 115;

void Overview(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        TD2mOverview overview = DrawOverview(f.map, OverviewWidth, OverviewHeight);
        benchmark::DoNotOptimize(overview.pixels.Data());
    }
}

BENCHMARK(Open)->Unit(benchmark::kMillisecond);
BENCHMARK(Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFast)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawReference)->Unit(benchmark::kMillisecond);
BENCHMARK(Overview)->Unit(benchmark::kMillisecond);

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

    if (!(DrawOverview(f.map, OverviewWidth, OverviewHeight).pixels
          == reference::DrawOverview(f.map, OverviewWidth, OverviewHeight))) {
        std::fprintf(stderr, "overviews differ\n");
        return 1;
    }

    const int64_t before = liveHeapBytes;
    auto* loaded = new TD2m;
    loaded->Open(f.path);
    const double heapRatio = static_cast<double>(liveHeapBytes - before) / static_cast<double>(f.unpackedSize);
    delete loaded;

    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::printf("map: %d x %d cells, %zu bytes packed, %lu unpacked\n", f.map.Width, f.map.Height, f.packed.size(),
                static_cast<unsigned long>(f.unpackedSize));
    PrintRatioFigure(recorder, "d2m_open_vs_uncompress", "Open", "Uncompress", "<= 2.0");
    PrintRatioFigure(recorder, "d2m_draw_speedup_vs_reference", "DrawReference", "DrawFast", ">= 5");
    PrintFigure("d2m_heap_vs_unpacked", heapRatio, "<= 1.5");
    PrintRatioFigure(recorder, "overview_vs_open", "Overview", "Open", "<= 1.0");
    return 0;
}
