/*
 * Saves the preview surface as a PNG with the scene's commands in iTXt chunks, and recognises such
 * files again. Saving encodes in memory and hands the bytes to WriteFileAtomically; the check
 * reads chunk headers with pread, walking at most 16 chunks from just after the signature and
 * stopping at image data or the end.
 */
#include "app/scene/PreviewPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/scene/PngEncoder.h"
#include "platform/PendingFile.h"

namespace pellomir {

void SavePreviewPicture(const Surface16& surface, const std::string& path, const std::string& background,
                        const std::string& dialogue)
{
    std::vector<PngText> texts;
    // An empty command leaves out its chunk, so a map-only scene carries only Background.
    if (!background.empty()) texts.push_back({kBackgroundKey, background});
    if (!dialogue.empty()) texts.push_back({kDialogueKey, dialogue});
    WriteFileAtomically(path, EncodePng(surface, texts));
}

bool CarriesPreviewTexts(const std::string& path)
{
    // O_NONBLOCK keeps opening a FIFO from blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const auto readAt = [&](int64_t offset, uint8_t* into, size_t count) {
        // A short read counts as failure.
        return ::pread(fd, into, count, offset) == static_cast<ssize_t>(count);
    };
    constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t head[8];
    const bool isPng = readAt(0, head, 8) && std::memcmp(head, kSignature, 8) == 0;
    bool carries = false;
    // The text chunks come right after the header; a few chunks further is far enough.
    int64_t offset = 8;
    // A file that is not a PNG skips the loop and gives false.
    for (int chunk = 0; isPng && !carries && chunk < 16; ++chunk) {
        if (!readAt(offset, head, 8)) break;
        // Chunk lengths are big-endian.
        const uint32_t length = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
        const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
        // PNG lengths above 2^31 - 1 are invalid, so the walk stops.
        if (length > 0x7FFFFFFF || type == "IDAT" || type == "IEND") break;
        if (type == "iTXt") {
            for (const std::string_view key : {std::string_view(kBackgroundKey), std::string_view(kDialogueKey)}) {
                // keyword, NUL, not compressed, method 0, no language tag, no translated keyword
                const size_t size = key.size() + 5;
                std::vector<uint8_t> data(size);
                // The length check keeps the read inside the chunk.
                carries = carries
                    || (length >= size && readAt(offset + 8, data.data(), size)
                        && std::memcmp(data.data(), key.data(), key.size()) == 0
                        && std::all_of(data.begin() + static_cast<std::ptrdiff_t>(key.size()), data.end(),
                                       [](uint8_t b) { return b == 0; }));
            }
        }
        // 12: the length, type and CRC fields of four bytes each.
        offset += int64_t{length} + 12;
    }
    ::close(fd);
    return carries;
}

}  // namespace pellomir
