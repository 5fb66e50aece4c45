// Map loader and renderer under hostile bytes. The first byte picks the road: odd -> the rest is
// a packed file opened through Open (a temporary *.zip), even -> the rest is a D2M stream. The
// same object then gets a truncated copy (which must leave the first map intact), is drawn, and
// is drawn as an overview into a wide, a tall and a one-pixel box, whose conversions are tried
// at the ends of the 32-bit range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "formats/D2m.h"
#include "formats/D2mOverview.h"
#include "platform/Error.h"
#include "platform/Surface16.h"
#include "sample/PackedWriter.h"

using namespace pellomir;

namespace {

void LoadStream(TD2m& map, std::span<const uint8_t> bytes)
{
    MemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    map.LoadFromStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    TD2m map;
    try {
        if (data[0] & 1) {
            static const std::string path = "/tmp/fuzz_d2m_" + std::to_string(::getpid()) + ".d2m.zip";
            WriteFileBytes(path, rest);
            map.Open(path);
        } else {
            LoadStream(map, rest);
        }
    } catch (const Error&) {
    }
    try {
        LoadStream(map, rest.first(rest.size() / 2));
    } catch (const Error&) {
    }

    Surface16 surface(64, 40);
    map.DrawMap(0, 0, surface);
    map.DrawMap(static_cast<int32_t>(static_cast<uint32_t>(map.Width) * 48u),
                static_cast<int32_t>(static_cast<uint32_t>(map.Height) * 24u), surface);
    if (!map.Plans.empty()) map.DrawPlan(10, 30, map.Plans.back(), surface);

    for (const auto& [width, height] : {std::pair{96, 30}, std::pair{20, 70}, std::pair{1, 1}}) {
        const TD2mOverview overview = DrawOverview(map, width, height);
        for (const int32_t edge : {INT32_MIN, 0, INT32_MAX}) {
            overview.OverviewPoint(edge, ~edge);
            overview.MapPoint(edge, ~edge);
        }
    }
    return 0;
}
