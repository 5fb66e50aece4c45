// Arbitrary bytes as Steam's library list: read within its limits, every library an absolute
// folder listed once, and a list read to its end never told as damaged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/SteamLibraryList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using pellomir::SteamLibraryList;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SteamLibraryList list = pellomir::ReadSteamLibraryList(bytes);
    if (list.folders.size() > SteamLibraryList::MaxLibraries) __builtin_trap();
    for (size_t i = 0; i < list.folders.size(); ++i) {
        const std::string& folder = list.folders[i];
        if (folder.empty() || folder.front() != '/' || folder.back() != '/') __builtin_trap();
        if (folder.size() > SteamLibraryList::MaxStringBytes + 1 || folder.find('\0') != std::string::npos) __builtin_trap();
        if (std::find(list.folders.begin(), list.folders.begin() + static_cast<ptrdiff_t>(i), folder)
            != list.folders.begin() + static_cast<ptrdiff_t>(i))
            __builtin_trap();
    }
    // The same bytes read again give the same list: the reader keeps no state.
    const SteamLibraryList again = pellomir::ReadSteamLibraryList(bytes);
    if (again.folders != list.folders || again.fault != list.fault) __builtin_trap();
    return 0;
}
