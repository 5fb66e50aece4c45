// The first choice of the NPC entry: every archive the built-in NPC table names is loaded and
// one picker item is built per table line, measured against zlib's own uncompress() of the same
// archive files, in one run on the sample game.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "Figures.h"
#include "SampleGameFolder.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

struct Fixture {
    SampleGameFolder folder;
    std::string game = folder.Path();
    std::vector<std::vector<uint8_t>> archives;  // the packed files the table names

    Fixture()
    {
        const StringList table = BuiltinNpcDefs();
        std::set<int32_t> numbers;
        for (int32_t line = 0; line < table.Count(); ++line)
            numbers.insert(StrToIntDef(SplitNpcFields(table.ValueFromIndex(line)).Strings(0), -1));
        for (const int32_t number : numbers) archives.push_back(folder.ReadFile("TEX/" + ArchiveFileName(number)));
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void NpcEntries(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        Scenario scenario(f.game, "");
        for (int32_t line = 0; line < scenario.NpcDefs().Count(); ++line)
            benchmark::DoNotOptimize(scenario.NpcItem(line).image);
    }
}

void Uncompress(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : f.archives) {
            const uint32_t size = file[0] | file[1] << 8 | file[2] << 16 | static_cast<uint32_t>(file[3]) << 24;
            out.resize(size);
            uLongf length = size;
            uncompress(out.data(), &length, file.data() + 4, static_cast<uLong>(file.size() - 4));
            benchmark::DoNotOptimize(out.data());
        }
    }
}

}  // namespace
}  // namespace pellomir

int main(int argc, char** argv)
{
    using namespace pellomir;
    benchmark::Initialize(&argc, argv);
    Shared();
    benchmark::RegisterBenchmark("npc_entries", NpcEntries)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("zlib_uncompress_npc_archives", Uncompress)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    PrintRatioFigure(recorder, "npc_entries_vs_uncompress", "npc_entries", "zlib_uncompress_npc_archives", "<= 1.5");
    return 0;
}
