// DTX loading and drawing, measured against fixed yardsticks in one run: loading a packed
// 2048 x 2048 atlas archive against zlib's own uncompress() of the same file, and each drawing
// path against the literal reference. Ends with one "figure" line per ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/Dtx.h"
#include "formats/PackedFile.h"
#include "DtxBytes.h"
#include "Figures.h"
#include "reference/DtxReference.h"
#include "sample/DtxWriter.h"
#include "sample/PackedWriter.h"

namespace pellomir {
namespace {

constexpr int32_t SurfaceWidth = 800;
constexpr int32_t SurfaceHeight = 480;

// Mixes the bits of x with xor-shifts and multiplies, so neighbouring inputs give unrelated
// outputs; this gives repeatable but varied palettes, pixel pools and atlas grain.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352D;
    x ^= x >> 15;
    x *= 0x846CA68B;
    return x ^ (x >> 16);
}

using testing::LoadDtx;

// A portrait-like silhouette of run-based images: a head and shoulders, a few runs per row.
DtxArchiveData Portrait(uint16_t word)
{
    DtxArchiveData a;
    a.dataTypeWord = word;
    // Each palette entry is the low 16 bits of Hash(i), so the colours are the same on every run.
    for (int i = 0; i < 256; ++i) a.palette[i] = static_cast<uint16_t>(Hash(i));
    const int32_t width = 320, height = 400;
    DtxImageData image;
    image.header.MirrorWidth = width;
    image.header.DisplayHeight = height;
    int64_t pixels = 0;
    for (int32_t y = 0; y < height; ++y) {
        // The head is a circle of radius 90 centred on row 90 (row 1 gives a half-width of 13, row
        // 90 gives 90). The body starts at row 160 with 60 and widens by 0.8 per row, capped at
        // 150 from row 273.
        const double head = y < 180 ? std::sqrt(std::max(0.0, 90.0 * 90.0 - (y - 90.0) * (y - 90.0))) : 0;
        const double body = y >= 160 ? std::min(150.0, 60.0 + (y - 160) * 0.8) : 0;
        const int32_t half = static_cast<int32_t>(std::max(head, body));
        // Only row 0 has both widths at zero, so it is the one row without runs.
        if (half == 0) continue;
        // The face and the clothes in separate runs, as an encoder splitting at colour changes would.
        const int32_t left = width / 2 - half, right = width / 2 + half;
        // Each row is split at its middle into two runs, left..mid and mid..right, while pixels
        // counts the whole 2 * half.
        const int32_t mid = (left + right) / 2;
        image.header.Runs.push_back({left, y, mid - left});
        image.header.Runs.push_back({mid, y, right - mid});
        pixels += right - left;
    }
    // RunCount is kept equal to the number of runs pushed.
    image.header.RunCount = static_cast<int32_t>(image.header.Runs.size());
    a.images = {image};
    // The pool holds one byte per run pixel, or two when the word is DtxDataTypeWords[1]. For
    // example, a row of half 90 adds 180 pixels and 360 bytes.
    const int64_t bytes = pixels * (word == DtxDataTypeWords[1] ? 2 : 1);
    for (int64_t i = 0; i < bytes; ++i) a.pixelPool.push_back(static_cast<uint8_t>(Hash(static_cast<uint32_t>(i))));
    return a;
}

// An atlas with a dialogue frame (opaque border, soft translucent inside, cut corners) and
// portrait-like shapes with soft edges, smooth colours with some grain.
DtxArchiveData FrameAtlas(int32_t size)
{
    DtxArchiveData a;
    a.dataTypeWord = DtxDataTypeWords[2];
    a.atlasWidth = a.atlasHeight = size;
    a.atlas.resize(static_cast<size_t>(size) * size);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // The atlas repeats an 800 x 140 tile. Alpha is 0 in the tile's top-left 6 x 6 corner
            // and from column 786 on, 15 on the border band and 9 to 13 inside. For example, x
            // 400, y 70 gives (400 + 70) % 5 = 0, so alpha 9.
            const int32_t fx = x % 800, fy = y % 140;
            int alpha;
            if ((fx < 6 && fy < 6) || fx >= 786) alpha = 0;
            else if (fx < 10 || fx > 775 || fy < 4 || fy > 130) alpha = 15;
            else alpha = 9 + static_cast<int>((fx + fy) % 5);
            // The grain flips at most the low bit of each 4-bit colour field. The fields come from
            // fx / 64, fy / 8 and (fx + fy) / 128, and alpha takes the top four bits.
            const uint32_t grain = Hash(static_cast<uint32_t>(y * size + x)) & 0x111;
            const uint32_t rgb = (((fx >> 6) & 0xF) << 8 | ((fy >> 3) & 0xF) << 4 | ((fx + fy) >> 7 & 0xF)) ^ grain;
            a.atlas[static_cast<size_t>(y) * size + x] = static_cast<uint16_t>(alpha << 12 | rgb);
        }
    }
    // There is one image: the 786 x 135 region at the atlas origin, so at x 7 it ends at column
    // 793 of the 800-wide surface.
    DtxImageData frame;
    frame.atlasHeader.SrcX = 0;
    frame.atlasHeader.SrcY = 0;
    frame.atlasHeader.Width = 786;
    frame.atlasHeader.Height = 135;
    a.images = {frame};
    return a;
}

struct Data {
    Data()
    {
        // The folder is named per process so that concurrent runs do not share it, and the
        // destructor removes it.
        folder = std::filesystem::temp_directory_path() / ("pellomir-dtx-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> plain = WriteDtx(FrameAtlas(2048));
        // unpackedSize sizes the target buffer for Uncompress, which inflates the same packed
        // bytes.
        unpackedSize = plain.size();
        packed = PackBytes(plain);
        packedPath = (folder / "0382.dtx.zip").string();
        WriteFileBytes(packedPath, packed);
        // Slots 0 to 2 match Draw's type argument. The third atlas is 1024 wide, since only its
        // drawing is timed.
        archives[0] = LoadDtx(WriteDtx(Portrait(DtxDataTypeWords[0])));
        archives[1] = LoadDtx(WriteDtx(Portrait(DtxDataTypeWords[1])));
        archives[2] = LoadDtx(WriteDtx(FrameAtlas(1024)));
    }
    ~Data() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string packedPath;
    std::vector<uint8_t> packed;
    size_t unpackedSize = 0;
    std::unique_ptr<TDtx> archives[3];
};

// The data is built on first use, inside the first benchmark that runs, and destroyed at exit,
// which deletes the folder.
Data& Shared()
{
    static Data data;
    return data;
}

void LoadAtlas(benchmark::State& state)
{
    for (auto _ : state) {
        TDtx dtx;
        dtx.LoadFromFile(Shared().packedPath);
        // Reading the last atlas pixel keeps the load from being optimised away.
        benchmark::DoNotOptimize(dtx.Atlas(2047, 2047));
    }
}

// The share of the load that is the packed-file reader's.
void ReadPacked(benchmark::State& state)
{
    for (auto _ : state) {
        MemoryStream stream;
        // This times only reading and inflating into memory, without building a TDtx.
        ReadPackedFile(Shared().packedPath, stream, ShareExclusive);
        benchmark::DoNotOptimize(stream.Data());
    }
}

// The yardstick: zlib inflating the same stream into a buffer that already exists.
void Uncompress(benchmark::State& state)
{
    const Data& data = Shared();
    std::vector<uint8_t> target(data.unpackedSize);
    for (auto _ : state) {
        // The length is reset every iteration because uncompress overwrites it with the count it
        // wrote.
        uLongf length = static_cast<uLongf>(target.size());
        // The zlib stream is taken from byte 4 of the packed file on.
        if (uncompress(target.data(), &length, data.packed.data() + 4, static_cast<uLong>(data.packed.size() - 4)) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(target.data());
    }
}

// Portraits as the dialogue preview places them (bottom left, mirrored) or further right;
// the frame along the bottom edge.
void Draw(benchmark::State& state, int type, bool mirrored, bool literal)
{
    const TDtxImage& image = Shared().archives[type]->Images(0);
    Surface16 surface(SurfaceWidth, SurfaceHeight);
    // The surface is filled once before timing and never refilled, so each iteration draws over
    // the previous result.
    surface.Fill(0x4208);
    // A 400-row portrait gets y = 480 - 400 = 80, standing on the bottom edge.
    const int32_t x = type == 2 ? 7 : (mirrored ? 0 : 250);
    const int32_t y = SurfaceHeight - image.DisplayHeight();
    for (auto _ : state) {
        if (literal)
            reference::Draw(image, x, y, surface, mirrored);
        else
            image.Draw(x, y, surface, mirrored);
        benchmark::DoNotOptimize(surface.Data());
        // The clobber makes the surface writes count as observed, so the draw is not dropped.
        benchmark::ClobberMemory();
    }
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("load_atlas_2048", LoadAtlas)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("read_packed_2048", ReadPacked)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("zlib_uncompress_2048", Uncompress)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    const char* names[] = {"type0", "type1", "type2"};
    for (int type = 0; type < 3; ++type) {
        for (bool mirrored : {false, true}) {
            for (bool literal : {false, true}) {
                // Names such as "draw_type1_mirrored_reference" must match the strings the figure
                // lines below look up.
                const std::string name = std::string("draw_") + names[type] + (mirrored ? "_mirrored" : "")
                    + (literal ? "_reference" : "");
                // The lambda captures the loop values by copy, since each benchmark runs after the
                // loops end.
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Draw(s, type, mirrored, literal); })
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.5);
            }
        }
    }
    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    // Flushing puts the benchmark table out before the figure lines.
    std::fflush(stdout);

    // Each figure hands a pair of recorded benchmark names and its goal to PrintRatioFigure.
    auto figure = [&](const char* name, const std::string& ours, const std::string& yardstick, const char* goal) {
        PrintRatioFigure(recorder, name, ours, yardstick, goal);
    };
    figure("dtx_load_atlas_vs_uncompress", "load_atlas_2048", "zlib_uncompress_2048", "<= 2.0");
    figure("dtx_draw_type0_vs_reference", "draw_type0", "draw_type0_reference", "<= 1.0");
    figure("dtx_draw_type0_mirrored_vs_reference", "draw_type0_mirrored", "draw_type0_mirrored_reference", "<= 1.0");
    figure("dtx_draw_type1_vs_reference", "draw_type1", "draw_type1_reference", "<= 1.0");
    figure("dtx_draw_type1_mirrored_vs_reference", "draw_type1_mirrored", "draw_type1_mirrored_reference", "<= 1.0");
    // The blending path has stricter goals than the run types: 0.5, and 0.25 when mirrored.
    figure("dtx_draw_type2_blend_vs_reference", "draw_type2", "draw_type2_reference", "<= 0.5");
    figure("dtx_draw_type2_blend_mirrored_vs_reference", "draw_type2_mirrored", "draw_type2_mirrored_reference",
           "<= 0.25");
    return 0;
}
