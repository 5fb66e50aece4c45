// Feeds arbitrary bytes to the packed-file reader as a whole file in memory (the code
// ReadPackedFile runs once the file is read: the one-shot inflater, zlib when it declines) and
// to the zlib reader alone; besides crashes and leaks it stops on any difference between the
// two outcomes (bytes, size, position, exception type and message). The input is also read as
// raw deflate data: whatever libdeflate (more lenient than zlib) makes of it is wrapped with a
// true size and a true Adler-32, so odd streams reach the one-shot inflater without waiting for
// a checksum match; when zlib accepts such a file whole, the one-shot inflater must accept it too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/Inflate.h"
#include "formats/PackedFileDetail.h"
#include "platform/Error.h"

namespace {

struct Outcome {
    std::span<const uint8_t> bytes;
    int64_t position = 0;
    std::string error;
    bool zlibError = false;
};

template <typename Read>
Outcome Capture(pellomir::MemoryStream& target, Read read)
{
    Outcome outcome;
    try {
        read(target);
    } catch (const pellomir::ZlibError& e) {
        outcome.error = e.what();
        outcome.zlibError = true;
    } catch (const pellomir::Error& e) {
        outcome.error = e.what();
    }
    outcome.bytes = target.Bytes();
    outcome.position = target.Position();
    return outcome;
}

bool Same(const Outcome& a, const Outcome& b)
{
    return a.position == b.position && a.error == b.error && a.zlibError == b.zlibError
        && a.bytes.size() == b.bytes.size()
        && (a.bytes.empty() || std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin()));
}

// Size fields the reader would honour but that only add zeroed megabytes to every run are
// folded below 64 KiB, which keeps the fuzzer fast; sizes beyond the reader's bound stay as
// they are, so the refusal is still exercised.
std::vector<uint8_t> Shape(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (size < 4) return file;
    const int64_t field = static_cast<int32_t>(uint32_t{file[0]} | uint32_t{file[1]} << 8 | uint32_t{file[2]} << 16
                                               | uint32_t{file[3]} << 24);
    constexpr int64_t folded = int64_t{1} << 16;
    if (field > folded && field <= pellomir::packed_detail::MaxUnpackedSize(static_cast<int64_t>(size) - 4))
        file[2] = 0, file[3] = 0;
    return file;
}

// Returns zlib's outcome's error text (empty on success) and position.
std::pair<std::string, int64_t> Compare(std::span<const uint8_t> file)
{
    pellomir::MemoryStream fastTarget;
    pellomir::MemoryStream zlibTarget;
    const Outcome fast = Capture(fastTarget, [&](pellomir::MemoryStream& t) {
        pellomir::packed_detail::ReadPackedBytes(file, t);
    });
    const Outcome slow = Capture(zlibTarget, [&](pellomir::MemoryStream& t) {
        pellomir::packed_detail::SpanStream source(file);
        pellomir::packed_detail::InflateWithZlib(source, t);
    });
    if (!Same(fast, slow)) std::abort();
    return {slow.error, slow.position};
}

// The input as raw deflate, wrapped into a packed file around what libdeflate inflates from it.
std::vector<uint8_t> Wrapped(const uint8_t* data, size_t size)
{
    thread_local libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    thread_local std::vector<uint8_t> out(1 << 16);
    size_t used = 0;
    size_t produced = 0;
    if (libdeflate_deflate_decompress_ex(decompressor, data, size, out.data(), out.size(), &used, &produced)
        != LIBDEFLATE_SUCCESS)
        return {};
    const uLong adler = adler32(adler32(0, nullptr, 0), out.data(), static_cast<uInt>(produced));
    std::vector<uint8_t> file = {uint8_t(produced), uint8_t(produced >> 8), uint8_t(produced >> 16), 0, 0x78, 0x01};
    file.insert(file.end(), data, data + used);
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(adler >> shift));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Compare(Shape(data, size));
    const std::vector<uint8_t> wrapped = Wrapped(data, size);
    if (wrapped.empty()) return 0;
    const auto [error, position] = Compare(wrapped);
    const int64_t sizeField = wrapped[0] | wrapped[1] << 8 | wrapped[2] << 16;
    if (error.empty() && sizeField > 0 && position == sizeField) {
        // zlib accepts a stream that fills the size exactly and ends the file: so must we.
        std::vector<uint8_t> out(static_cast<size_t>(sizeField));
        if (!pellomir::packed_detail::InflateZlibExactly({wrapped.data() + 4, wrapped.size() - 4}, out))
            std::abort();
    }
    return 0;
}
