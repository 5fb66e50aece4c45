// ReadPackedFile against libdeflate alone and zlib's uncompress alone, on the same packed
// files: a map-like one (palettised pixel runs, repeated rows, some noise) and a barely
// compressible one, each about 4 MB unpacked. Ends with the ratio figures.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Figures.h"
#include "formats/PackedFile.h"
#include "sample/PackedWriter.h"

namespace {

using namespace pellomir;
using Bytes = std::vector<uint8_t>;

constexpr size_t UnpackedBytes = 4 << 20;
constexpr size_t RowBytes = 2048;

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Rows of palette indices: runs of one colour, often a copy of the row above shifted a
// little (terrain repeats), with a sprinkle of single odd pixels.
Bytes MapLike()
{
    Bytes data(UnpackedBytes);
    uint32_t state = 12345;
    for (size_t row = 0; row * RowBytes < data.size(); ++row) {
        uint8_t* line = &data[row * RowBytes];
        if (row > 0 && Next(state) % 3 != 0) {
            const size_t shift = Next(state) % 3;
            for (size_t x = 0; x < RowBytes; ++x) line[x] = line[x - RowBytes + (x >= shift ? 0 : RowBytes) - shift];
        } else {
            for (size_t x = 0; x < RowBytes;) {
                const auto colour = static_cast<uint8_t>(Next(state) % 48);
                const size_t run = 2 + Next(state) % 24;
                for (size_t i = 0; i < run && x < RowBytes; ++i) line[x++] = colour;
            }
        }
        for (int i = 0; i < 64; ++i) line[Next(state) % RowBytes] = static_cast<uint8_t>(Next(state));
    }
    return data;
}

// Mostly noise with a skewed distribution: Huffman coding gains a little, matches almost nothing.
Bytes Noisy()
{
    Bytes data(UnpackedBytes);
    uint32_t state = 777;
    for (auto& b : data) {
        const uint32_t r = Next(state);
        b = static_cast<uint8_t>(((r & 0xff) & ((r >> 8) & 0xff)) | ((r >> 20) & 0x3));
    }
    return data;
}

struct Fixture {
    std::string path;
    Bytes file;
    Bytes data;
};

std::map<std::string, Fixture>& Fixtures()
{
    static std::map<std::string, Fixture> fixtures = [] {
        std::map<std::string, Fixture> result;
        const auto folder = std::filesystem::temp_directory_path() / ("pellomir-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const auto& [name, data] : {std::pair{std::string("map"), MapLike()}, std::pair{std::string("noisy"), Noisy()}}) {
            Fixture f;
            f.data = data;
            f.file = PackBytes(data);
            f.path = (folder / (name + ".d2m.zip")).string();
            WriteFileBytes(f.path, f.file);
            std::printf("%s: %zu bytes packed into %zu (%.2f:1)\n", name.c_str(), data.size(), f.file.size(),
                        double(data.size()) / double(f.file.size()));
            result.emplace(name, std::move(f));
        }
        return result;
    }();
    return fixtures;
}

void ReadPacked(benchmark::State& state, const std::string& kind)
{
    const Fixture& f = Fixtures().at(kind);
    for (auto _ : state) {
        MemoryStream target;
        ReadPackedFile(f.path, target, ShareRead);
        benchmark::DoNotOptimize(target.Data());
        if (target.Size() != static_cast<int64_t>(f.data.size())) state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.data.size()));
}

void Libdeflate(benchmark::State& state, const std::string& kind)
{
    const Fixture& f = Fixtures().at(kind);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    Bytes out(f.data.size());
    for (auto _ : state) {
        size_t produced = 0;
        const auto result = libdeflate_zlib_decompress(decompressor, f.file.data() + 4, f.file.size() - 4, out.data(),
                                                       out.size(), &produced);
        benchmark::DoNotOptimize(out.data());
        if (result != LIBDEFLATE_SUCCESS || produced != out.size()) state.SkipWithError("libdeflate failed");
    }
    libdeflate_free_decompressor(decompressor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.data.size()));
}

void ZlibUncompress(benchmark::State& state, const std::string& kind)
{
    const Fixture& f = Fixtures().at(kind);
    Bytes out(f.data.size());
    for (auto _ : state) {
        uLongf produced = out.size();
        const int result = uncompress(out.data(), &produced, f.file.data() + 4, f.file.size() - 4);
        benchmark::DoNotOptimize(out.data());
        if (result != Z_OK || produced != out.size()) state.SkipWithError("uncompress failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.data.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    // Short repetitions in random order, so that ours and the yardsticks share whatever else the
    // machine is doing; each figure takes the medians.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    using Function = void (*)(benchmark::State&, const std::string&);
    const std::pair<std::string, Function> functions[] = {
        {"ReadPackedFile/", ReadPacked}, {"libdeflate/", Libdeflate}, {"uncompress/", ZlibUncompress}};
    for (const std::string kind : {"map", "noisy"})
        for (const auto& [name, function] : functions)
            benchmark::RegisterBenchmark((name + kind).c_str(), function, kind)->MinTime(0.2)->Repetitions(9);
    Fixtures();
    pellomir::TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const std::string kind : {"map", "noisy"}) {
        // The whole read (file, allocation, inflate, checksum) against libdeflate's inflate alone.
        pellomir::PrintRatioFigure(recorder, ("packed_vs_libdeflate_" + kind).c_str(), "ReadPackedFile/" + kind,
                                   "libdeflate/" + kind, kind == "map" ? "<= 1.0" : "<= 1.1");
        // Map-like data inflates about 3x faster one-shot than through zlib; on barely compressible
        // data even libdeflate gains only ~1.9x, so there the goal is not to be slower than zlib.
        pellomir::PrintRatioFigure(recorder, ("packed_vs_zlib_" + kind).c_str(), "ReadPackedFile/" + kind,
                                   "uncompress/" + kind, kind == "map" ? "<= 0.4" : "<= 1.0");
    }
    std::filesystem::remove_all(std::filesystem::path(Fixtures().begin()->second.path).parent_path());
    return 0;
}
