// Map loading and drawing on a large map: Open (inflate + parse) against zlib's uncompress alone,
// DrawMap against the literal reference renderer, the loaded map's heap against its unpacked
// size (also for a map whose panel images are nearly all of type 0), and the overview in the
// editor's free area against opening the map, so that showing it beside every map choice costs no
// more than the choice itself. Drawing is also held against its floor: on views of the sample's
// maps, the time of writing as many pixels as the literal walk writes (overdraw included) through
// a palette in a plain loop. Ends with one "figure" line per ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "Figures.h"
#include "SampleGameFolder.h"
#include "reference/D2mOverviewReference.h"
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

constexpr int32_t SurfaceWidth = 800;
constexpr int32_t SurfaceHeight = 480;

// A spread of n x n view points over the whole map, as a user scrolls it.
std::vector<std::pair<int32_t, int32_t>> Spread(const TD2m& map, int n)
{
    std::vector<std::pair<int32_t, int32_t>> views;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            views.emplace_back(map.Width * 96 * (2 * i + 1) / (4 * n), map.Height * 48 * (2 * j + 1) / (4 * n));
    return views;
}

struct View {
    const TD2m* map;
    int32_t x;
    int32_t y;
};

struct Fixture {
    SampleGameFolder game;
    // The map the load, heap and reference figures are measured on: the sample's large map.
    std::vector<uint8_t> packed = game.ReadFile("Map/0900.d2m.zip");
    std::string path = game.Path() + "Map/0900.d2m.zip";
    uLongf unpackedSize = 0;
    TD2m map;
    std::vector<std::pair<int32_t, int32_t>> views;

    // The floor: the sample's maps that fill a view, each seen from a spread of points.
    std::vector<std::unique_ptr<TD2m>> floorMaps;
    std::vector<View> floorViews;
    int64_t written = 0;  // pixels the literal walk writes over all floor views
    int64_t covered = 0;  // pixels it writes at least once
    std::vector<uint8_t> floorIndices;  // palette indices of the map's own images, for the floor loop
    const uint16_t* floorPalette = nullptr;

    Fixture()
    {
        unpackedSize = static_cast<uLongf>(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24);
        map.Open(path);
        views = Spread(map, 4);
        for (const char* name : {"0100.d2m.zip", "0120.d2m.zip", "0130.d2m", "0900.d2m.zip"}) {
            auto& floorMap = floorMaps.emplace_back(std::make_unique<TD2m>());
            floorMap->Open(game.Path() + "Map/" + name);
            for (const auto& [x, y] : Spread(*floorMap, 3)) floorViews.push_back({floorMap.get(), x, y});
        }
        for (const TD2mPanelImage& image : map.PanelImages) {
            const std::span<const uint8_t> pixels = image.Runs.Pixels();
            if (pixels.empty()) continue;
            if (floorPalette == nullptr) floorPalette = image.Palette.data();
            floorIndices.insert(floorIndices.end(), pixels.begin(), pixels.end());
        }
        // One surface's worth, the images' pixels over and over (the sample's art is never empty).
        const size_t area = size_t{SurfaceWidth} * SurfaceHeight;
        for (size_t i = 0; floorIndices.size() < area; ++i) floorIndices.push_back(floorIndices[i]);
        floorIndices.resize(area);
    }
};

// The large map again, but each block names its cells' ids through a list of its own made of
// type-0 images (one per id; they draw nothing), beside the shared list of drawn images.
struct TypeZeroMap {
    std::vector<uint8_t> packed;
    int32_t typeZeroImages = 0;
    size_t unpackedBytes = 0;

    explicit TypeZeroMap(TD2m map)
    {
        for (TD2mPlan& block : map.Plans) {
            std::vector<bool> named(0x10000);
            std::vector<TD2mPanelImage> own;
            for (const TD2mCell& cell : block.Cells) {
                if (cell.PanelId == 0 || cell.PanelId > 0xFFFF || named[cell.PanelId]) continue;
                named[cell.PanelId] = true;
                TD2mPanelImage image;
                image.Id = static_cast<uint16_t>(cell.PanelId);
                image.Aux1 = static_cast<uint16_t>(typeZeroImages);
                image.Aux4 = ++typeZeroImages;
                own.push_back(image);
            }
            block.PanelImages.clear();
            for (TD2mPanelImage& image : own) block.AddPanelImage(std::move(image));
        }
        const std::vector<uint8_t> bytes = WriteD2m(map);
        unpackedBytes = bytes.size();
        packed = PackBytes(bytes);
    }
};

// Live heap bytes of a map opened from `path`, over its unpacked size.
double HeapRatio(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    uint8_t size[4] = {};
    file.read(reinterpret_cast<char*>(size), 4);
    const int64_t unpacked = size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24;
    const int64_t before = liveHeapBytes;
    auto* loaded = new TD2m;
    loaded->Open(path);
    const double ratio = static_cast<double>(liveHeapBytes - before) / static_cast<double>(unpacked);
    delete loaded;
    return ratio;
}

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
    Surface16 surface(SurfaceWidth, SurfaceHeight);
    for (auto _ : state)
        for (const auto& [x, y] : f.views) f.map.DrawMap(x, y, surface);
}

void DrawReference(benchmark::State& state)
{
    Fixture& f = Shared();
    Surface16 surface(SurfaceWidth, SurfaceHeight);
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

void DrawFloorViews(benchmark::State& state)
{
    Fixture& f = Shared();
    Surface16 surface(SurfaceWidth, SurfaceHeight);
    for (auto _ : state) {
        for (const View& view : f.floorViews) view.map->DrawMap(view.x, view.y, surface);
        benchmark::DoNotOptimize(surface.Data());
        benchmark::ClobberMemory();
    }
}

// As many pixels as the floor views write, through a palette, one surface after another in
// the plainest order: what drawing would cost with no runs, cells or blocks to walk.
void WriteFloorPixels(benchmark::State& state)
{
    Fixture& f = Shared();
    Surface16 surface(SurfaceWidth, SurfaceHeight);
    const uint8_t* indices = f.floorIndices.data();
    const uint16_t* palette = f.floorPalette;
    for (auto _ : state) {
        for (int64_t left = f.written; left > 0;) {
            const int64_t n = std::min<int64_t>(left, int64_t{SurfaceWidth} * SurfaceHeight);
            uint16_t* target = surface.Data();
            for (int64_t i = 0; i < n; ++i) target[i] = palette[indices[i]];
            left -= n;
        }
        benchmark::DoNotOptimize(surface.Data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Open)->Unit(benchmark::kMillisecond);
BENCHMARK(Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFast)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawReference)->Unit(benchmark::kMillisecond);
BENCHMARK(Overview)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFloorViews)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteFloorPixels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    benchmark::Initialize(&argc, argv);
    Fixture& f = Shared();

    // Every pixel of both renderers agrees before anything is timed; the literal walk counts
    // what it writes, and two backgrounds tell the pixels it covers from those it leaves.
    std::vector<View> checked = f.floorViews;
    for (const auto& [x, y] : f.views) checked.push_back({&f.map, x, y});
    for (size_t i = 0; i < checked.size(); ++i) {
        const View& view = checked[i];
        Surface16 fast(SurfaceWidth, SurfaceHeight), literal(SurfaceWidth, SurfaceHeight);
        Surface16 other(SurfaceWidth, SurfaceHeight);
        other.Fill(0xFFFF);
        view.map->DrawMap(view.x, view.y, fast);
        int64_t written = 0;
        reference::DrawMap(*view.map, view.x, view.y, literal, &written);
        reference::DrawMap(*view.map, view.x, view.y, other);
        if (!(fast == literal)) {
            std::fprintf(stderr, "renderers differ at view %d,%d\n", view.x, view.y);
            return 1;
        }
        if (i >= f.floorViews.size()) continue;
        f.written += written;
        for (size_t p = 0; p < literal.Pixels().size(); ++p) f.covered += literal.Pixels()[p] == other.Pixels()[p];
    }

    if (!(DrawOverview(f.map, OverviewWidth, OverviewHeight).pixels
          == reference::DrawOverview(f.map, OverviewWidth, OverviewHeight))) {
        std::fprintf(stderr, "overviews differ\n");
        return 1;
    }

    const double heapRatio = HeapRatio(f.path);
    const TypeZeroMap typeZero(f.map);
    const std::string typeZeroPath = f.game.Path() + "Map/0901.d2m.zip";
    WriteFileBytes(typeZeroPath, typeZero.packed);
    const double typeZeroHeapRatio = HeapRatio(typeZeroPath);

    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::printf("map: %d x %d cells, %zu bytes packed, %lu unpacked\n", f.map.Width, f.map.Height, f.packed.size(),
                static_cast<unsigned long>(f.unpackedSize));
    PrintRatioFigure(recorder, "d2m_open_vs_uncompress", "Open", "Uncompress", "<= 2.0");
    PrintRatioFigure(recorder, "d2m_draw_speedup_vs_reference", "DrawReference", "DrawFast", ">= 5");
    PrintFigure("d2m_heap_vs_unpacked", heapRatio, "<= 1.2");
    std::printf("type-0 map: %d type-0 images in block lists, %.0f%% of its %zu unpacked bytes\n",
                typeZero.typeZeroImages, 100.0 * 17 * typeZero.typeZeroImages / double(typeZero.unpackedBytes),
                typeZero.unpackedBytes);
    PrintFigure("d2m_heap_vs_unpacked_type0", typeZeroHeapRatio, "<= 1.2");
    std::printf("floor: %zu views of %zu maps, %.0f pixels written per view, overdraw %.2f (written / covered)\n",
                f.floorViews.size(), f.floorMaps.size(), double(f.written) / double(f.floorViews.size()),
                double(f.written) / double(std::max<int64_t>(f.covered, 1)));
    PrintRatioFigure(recorder, "d2m_draw_vs_written_floor", "DrawFloorViews", "WriteFloorPixels", "<= 1.5");
    PrintRatioFigure(recorder, "overview_vs_open", "Overview", "Open", "<= 1.0");
    return 0;
}
