#include "scenario/FindGamePath.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/Path.h"
#include "platform/Utf16.h"
#include "platform/WinePrefix.h"

namespace pellomir {

namespace {

// No registry nests keys deeper, so a chain that goes on is not followed further.
constexpr size_t MaxChainLength = WineRegistry::MaxKeyDepth;

// A registry that fails in any way, running out of memory included, has no such key.
bool TryOpenKey(Registry& registry, const std::string& keyPath)
{
    try {
        return registry.OpenKey(keyPath);
    } catch (...) {
        return false;
    }
}

std::vector<std::string> TrySubkeyNames(Registry& registry, const std::string& keyPath)
{
    try {
        return registry.SubkeyNames(keyPath);
    } catch (...) {
        return {};
    }
}

std::string TryLocalFolder(Registry& registry, const std::string& windowsFolder)
{
    try {
        return registry.LocalFolder(windowsFolder);
    } catch (...) {
        return {};
    }
}

// The Windows folder path that the chain of first subkeys below the game's key spells.
std::string FolderFromRegistry(Registry& registry)
{
    std::string folder;
    std::string keyPath = GameKey;
    if (!TryOpenKey(registry, keyPath)) return folder;
    for (size_t depth = 0; depth < MaxChainLength; ++depth) {
        const std::vector<std::string> names = TrySubkeyNames(registry, keyPath);
        if (names.empty()) break;
        const std::string& name = names.front();
        folder += name;
        folder += '\\';
        keyPath += '\\';
        keyPath += name;
        if (!TryOpenKey(registry, keyPath)) break;
    }
    return folder;
}

// The first name of a key path and the rest after it, leading '\' skipped.
std::pair<std::string_view, std::string_view> SplitFirstName(std::string_view keyPath)
{
    const size_t start = std::min(keyPath.find_first_not_of('\\'), keyPath.size());
    const size_t end = std::min(keyPath.find('\\', start), keyPath.size());
    return {keyPath.substr(start, end - start), keyPath.substr(end)};
}

}  // namespace

std::string FindGamePath(Registry& registry, DataFilePrompt* prompt)
{
    try {
        const std::string windowsFolder = FolderFromRegistry(registry);
        if (!windowsFolder.empty()) {
            std::string folder = TryLocalFolder(registry, windowsFolder);
            if (!folder.empty()) return folder;
        }
        if (prompt == nullptr) return {};
        const std::optional<std::string> file = prompt->AskForDataFile();
        return file ? ExtractFilePath(*file) : std::string();
    } catch (...) {
        return {};
    }
}

WinePrefixRegistry::WinePrefixRegistry(WineRegistry keys, std::string prefixFolder)
    : keys_(std::move(keys)), prefixFolder_(std::move(prefixFolder))
{
    const bool wow64 = keys_.Architecture() == WineRegistry::Arch::Win64;
    const std::optional<WineRegistry::KeyId> own = keys_.Find(wow64 ? "Software\\Wow6432Node" : "Software");
    const std::optional<WineRegistry::KeyId> other = keys_.Find(wow64 ? "Software" : "Software\\Wow6432Node");
    const std::string_view gameKeyBelowSoftware = SplitFirstName(GameKey).second;
    const auto holdsGame = [&](const std::optional<WineRegistry::KeyId>& branch) {
        return branch && keys_.Find(gameKeyBelowSoftware, *branch);
    };
    software_ = !holdsGame(own) && holdsGame(other) ? other : own;
}

std::optional<WineRegistry::KeyId> WinePrefixRegistry::Key(const std::string& keyPath) const
{
    const auto [first, rest] = SplitFirstName(keyPath);
    if (SameNameIgnoringCase(first, "SOFTWARE")) return software_ ? keys_.Find(rest, *software_) : std::nullopt;
    return keys_.Find(keyPath);
}

bool WinePrefixRegistry::OpenKey(const std::string& keyPath)
{
    return Key(keyPath).has_value();
}

std::vector<std::string> WinePrefixRegistry::SubkeyNames(const std::string& keyPath)
{
    std::vector<std::string> names;
    if (const auto key = Key(keyPath))
        for (const WineRegistry::KeyId subkey : keys_.Subkeys(*key)) names.push_back(keys_.Name(subkey));
    return names;
}

std::string WinePrefixRegistry::LocalFolder(const std::string& windowsFolder)
{
    return LocalFolderOfWindowsPath(prefixFolder_, windowsFolder);
}

std::unique_ptr<Registry> OpenWineRegistry()
{
    return OpenWineRegistry(WinePrefixFolder());
}

std::unique_ptr<Registry> OpenWineRegistry(const std::string& prefixFolder)
{
    WineRegistry keys;
    try {
        if (!prefixFolder.empty())
            keys = WineRegistry::FromFile(prefixFolder + (prefixFolder.back() == '/' ? "" : "/") + "system.reg");
    } catch (...) {
        // Out of memory half way: no keys rather than some.
    }
    return std::make_unique<WinePrefixRegistry>(std::move(keys), prefixFolder);
}

}  // namespace pellomir
