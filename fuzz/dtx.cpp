// DTX archives from arbitrary bytes. The first byte picks the road in: mostly straight into
// LoadFromStream, sometimes packed into a temporary *.dtx.zip and through LoadFromFile. Every
// image that loaded, also from an archive whose load failed half way, is then drawn mirrored and
// not at a few positions on a small surface.
#include <unistd.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t flag = data[0];
    const std::span<const uint8_t> payload(data + 1, size - 1);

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
