// Arbitrary bytes as a Wine system.reg: parsed at once and again from a stream in small pieces
// (the two must give the same keys), every key listed, checked and found again by its path, and
// the game folder's walk run over it as the game would see it (in a prefix without drives, so
// no folder is ever found).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Stream.h"
#include "platform/Utf16.h"
#include "platform/WineRegistry.h"
#include "scenario/FindGamePath.h"

namespace {

using pellomir::WineRegistry;

struct Key {
    WineRegistry::KeyId id;
    std::string path;
    size_t depth;
};

// Every key as its path, parents first, subkeys in their order; stops at the first broken rule.
std::vector<std::string> Walk(const WineRegistry& registry)
{
    std::vector<std::string> paths;
    std::vector<Key> pending = {{WineRegistry::Root, "", 0}};
    while (!pending.empty()) {
        const Key key = std::move(pending.back());
        pending.pop_back();
        paths.push_back(key.path);
        if (key.depth > WineRegistry::MaxKeyDepth) __builtin_trap();
        // A name with U+FFFD may stand for a lone surrogate, which UTF-8 cannot give back: such
        // names are neither found again nor ordered by what they show. Whole paths are looked
        // up near the top only, or a deep chain would cost its depth squared.
        if (key.depth <= 8 && key.path.find("\xEF\xBF\xBD") == std::string::npos && registry.Find(key.path) != key.id)
            __builtin_trap();
        std::u16string previous;
        for (const WineRegistry::KeyId subkey : registry.Subkeys(key.id)) {
            const std::string name = registry.Name(subkey);
            const auto units = pellomir::Utf8ToUtf16(name);
            if (name.empty() || !units || units->size() > WineRegistry::MaxNameLength || name.find('\\') != std::string::npos)
                __builtin_trap();
            const bool lossless = name.find("\xEF\xBF\xBD") == std::string::npos;
            if (lossless && !previous.empty() && pellomir::CompareIgnoringCase(previous, *units) >= 0) __builtin_trap();
            previous = lossless ? *units : std::u16string();
            if (lossless && registry.Find(name, key.id) != subkey) __builtin_trap();
            pending.push_back({subkey, key.path.empty() ? name : key.path + "\\" + name, key.depth + 1});
        }
    }
    if (paths.size() != registry.KeyCount()) __builtin_trap();
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pellomir;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WineRegistry registry = WineRegistry::FromBytes(bytes);
    const std::vector<std::string> paths = Walk(registry);

    MemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    const size_t pieceSize = size == 0 ? 2 : 2 + data[size - 1] % 64;
    const WineRegistry inPieces = WineRegistry::FromStream(stream, pieceSize);
    if (inPieces.Architecture() != registry.Architecture() || Walk(inPieces) != paths) __builtin_trap();

    WinePrefixRegistry wine(std::move(registry), "/nonexistent/pellomir-fuzz-prefix/");
    if (!FindGamePath(wine, nullptr).empty()) __builtin_trap();
    return 0;
}
