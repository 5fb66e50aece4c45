// DTX archives from arbitrary bytes. The first byte picks the road in: mostly straight into
// LoadFromStream, sometimes packed into a temporary *.dtx.zip and through LoadFromFile. Every
// image that loaded, also from an archive whose load failed half way, is then drawn mirrored and
// not at a few positions on a small surface.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "formats/Dtx.h"
#include "platform/Error.h"
#include "sample/PackedWriter.h"

using namespace pellomir;

namespace {

const std::string& TempFile()
{
    static const std::string path = "/tmp/pellomir-fuzz-dtx-" + std::to_string(::getpid()) + ".dtx.zip";
    return path;
}

int32_t Int32At(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
                                | static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// An atlas between a few megabytes and the loader's cap is legal and only costs time to zero;
// leaving such inputs out keeps the fuzzer at thousands of runs a second. Larger ones are
// refused without allocating and stay in.
bool SlowAtlas(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 6 || bytes[0] != 0x05 || bytes[1] != 0x00) return false;
    const int64_t records = std::max<int32_t>(Int32At(bytes, 2), 0);
    const auto at = static_cast<uint64_t>(6 + records * 40);
    if (at + 8 > bytes.size()) return false;
    const int64_t width = Int32At(bytes, at), height = Int32At(bytes, at + 4);
    const int64_t atlasBytes = width * height * 2;
    return width > 0 && height > 0 && atlasBytes > (int64_t{16} << 20) && atlasBytes <= (int64_t{1} << 30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t flag = data[0];
    const std::span<const uint8_t> payload(data + 1, size - 1);
    if (SlowAtlas(payload)) return 0;

    TDtx dtx;
    try {
        if ((flag & 0x0F) == 0x0F) {
            WriteFileBytes(TempFile(), PackBytes(payload, static_cast<int32_t>(payload.size()), 1));
            dtx.LoadFromFile(TempFile());
        } else {
            MemoryStream stream;
            stream.Write(payload.data(), payload.size());
            stream.SetPosition(0);
            dtx.LoadFromStream(stream);
        }
    } catch (const Error&) {
    }

    Surface16 surface(48, 32);
    static constexpr int32_t positions[][2] = {{0, 0}, {-7, 5}, {30, -9}, {-2147483647, 2147483647}};
    for (int32_t i = 0; i < dtx.ImageCount() && i < 64; ++i) {
        for (const auto& position : positions) {
            dtx.Images(i).Draw(position[0], position[1], surface, false);
            dtx.Images(i).Draw(position[0], position[1], surface, true);
        }
        (void)dtx.Images(i).DisplayHeight();
    }
    return 0;
}
