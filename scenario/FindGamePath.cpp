/*
 * Finds the game's install folder from a registry in three layers. FindGamePath walks the chain of
 * first subkeys below GameKey into a Windows path and turns it into a local folder, or else asks
 * the prompt. WinePrefixRegistry answers those questions from a prefix's system.reg, mapping
 * \SOFTWARE to the branch the game sees. TraceGamePath repeats the walk for one prefix and records
 * a readable line per step and the step that failed. SearchGameFolder runs that trace over
 * $WINEPREFIX alone or over each visited prefix, and OpenWineRegistry reopens the prefix the
 * search settled on.
 */
#include "scenario/FindGamePath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/Directory.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Utf16.h"
#include "platform/WinePrefix.h"
#include "scenario/WinePrefixPlaces.h"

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

// These wrappers turn any exception from a Registry implementation into "no such key", "no
// subkeys" or "no folder", so the walks below never have to handle an exception.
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
    // The chain is built from the first name of each level. If the game key's first subkey is "C:"
    // and its first subkey is "Games", the result is "C:\Games\". A subkey that fails to open
    // still stays in the path, and an empty result means the game key itself cannot be opened or
    // has no subkeys.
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
    // For "\SOFTWARE\Zephtor\Orlavane" this gives "SOFTWARE" and "\Zephtor\Orlavane". For an empty
    // path or one made only of '\', both halves are empty, because npos is clamped to the size.
    const size_t start = std::min(keyPath.find_first_not_of('\\'), keyPath.size());
    const size_t end = std::min(keyPath.find('\\', start), keyPath.size());
    return {keyPath.substr(start, end - start), keyPath.substr(end)};
}

// The only keys the search asks a prefix's registry about: the game's key in either branch.
// Every other key line is passed over without being decoded, so a prefix that does not hold
// the game costs little more than reading its file.
const std::vector<std::string>& GameKeyBranches()
{
    // Built once on first use: "Software\Zephtor\Orlavane" and
    // "Software\Wow6432Node\Zephtor\Orlavane".
    static const std::vector<std::string> keys = [] {
        const std::string_view belowSoftware = SplitFirstName(GameKey).second;
        return std::vector<std::string>{"Software" + std::string(belowSoftware),
                                        "Software\\Wow6432Node" + std::string(belowSoftware)};
    }();
    return keys;
}

}  // namespace

std::string FindGamePath(Registry& registry, DataFilePrompt* prompt)
{
    // The outer try also covers the prompt and ExtractFilePath, which keeps the header's promise
    // never to raise.
    try {
        const std::string windowsFolder = FolderFromRegistry(registry);
        if (!windowsFolder.empty()) {
            // A chain that names no existing local folder falls through to the prompt, just like
            // an empty chain.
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
    // A 64-bit prefix's own branch for a 32-bit program is Wow6432Node. The other branch is chosen
    // only when the own branch lacks the game key and the other one has it. Otherwise the own
    // branch stays, and it may be nullopt.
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
    // Only a first name equal to SOFTWARE, in any letter case, is redirected. Its rest is looked
    // up below the chosen branch, and with no branch such a path names nothing.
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

GameFolderTrace TraceGamePath(const std::string& prefixFolder)
{
    GameFolderTrace trace;
    if (prefixFolder.empty()) {
        trace.failure = "there is no Wine prefix: $WINEPREFIX is not set and there is no home folder";
        return trace;
    }
    // A trailing '/' is added so that "system.reg" and the drive links can be appended directly.
    const std::string prefix = prefixFolder.back() == '/' ? prefixFolder : prefixFolder + "/";
    trace.steps.push_back("Wine prefix: " + prefix);
    if (!DirectoryExists(prefix)) {
        trace.failure = Format("there is no Wine prefix %s: no such folder", prefix.c_str());
        return trace;
    }
    const std::string file = prefix + "system.reg";
    // The file is opened and closed at once, only to tell a missing system.reg from an unreadable
    // one. errno is saved before Format can change it.
    if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
    } else {
        const int error = errno;
        trace.failure = error == ENOENT ? Format("the Wine prefix %s has no system.reg", prefix.c_str())
                                        : Format("cannot read %s: %s", file.c_str(), std::strerror(error));
        return trace;
    }
    std::optional<WinePrefixRegistry> registry;
    try {
        // Only an allocation failure becomes a failure line here; any other exception passes to
        // the caller.
        registry.emplace(WineRegistry::FromFile(file, GameKeyBranches()), prefix);
    } catch (const std::bad_alloc&) {
        trace.failure = Format("%s is too large to read", file.c_str());
        return trace;
    }
    const WineRegistry& keys = registry->Keys();
    // A file that yields at most one key is reported as not being a registry file, before any
    // branch is inspected.
    if (keys.KeyCount() <= 1) {
        trace.failure = Format("%s holds no keys: it is not a Wine registry file", file.c_str());
        return trace;
    }
    const bool win64 = keys.Architecture() == WineRegistry::Arch::Win64;
    const std::optional<WineRegistry::KeyId> software = registry->Software();
    if (!software) {
        // A 64-bit prefix shows a 32-bit program Software\Wow6432Node as SOFTWARE; without that
        // branch, and with no game key under Software either, the key is simply not there.
        if (win64 && keys.Find("Software"))
            trace.failure = Format("in the Wine prefix %s (a 64-bit prefix without Software\\Wow6432Node), there is no key "
                                   "HKEY_LOCAL_MACHINE%s, neither under Software\\Wow6432Node nor under Software",
                                   prefix.c_str(), GameKey);
        else
            trace.failure = Format("%s has no key Software", file.c_str());
        return trace;
    }
    // The label names the branch actually read. It is plain when the branch is the architecture's
    // default, for example "Software" in a 32-bit prefix. When the constructor fell back to the
    // other branch, it says so, for example "Software, the only branch that holds the game's key"
    // in a 64-bit prefix.
    const bool wow64Branch = software == keys.Find("Software\\Wow6432Node");
    const char* branch = wow64Branch ? "Software\\Wow6432Node" : "Software";
    const std::string view = wow64Branch == win64 ? std::string(branch) + (win64 ? ", as a 32-bit program sees SOFTWARE" : "")
                                                  : std::string(branch) + ", the only branch that holds the game's key";
    const char* arch = win64 ? "a 64-bit prefix" : "a 32-bit prefix";
    trace.steps.push_back(Format("registry: %s, %s, read through %s", file.c_str(), arch, view.c_str()));
    const std::string context =
        Format("in the Wine prefix %s (%s, read through %s), ", prefix.c_str(), arch, branch);
    const std::string key = std::string("HKEY_LOCAL_MACHINE") + GameKey;
    // Goes through Key, so GameKey's SOFTWARE resolves to the branch chosen above.
    if (!TryOpenKey(*registry, GameKey)) {
        trace.failure = context + "there is no key " + key;
        return trace;
    }
    // The key is known to open here, so an empty chain can only mean it has no subkeys.
    const std::string windows = FolderFromRegistry(*registry);
    if (windows.empty()) {
        trace.failure = context + "the key " + key + " has no subkeys to name the folder";
        return trace;
    }
    trace.steps.push_back("game key: " + key + " names " + windows);
    const WindowsPathWalk walk = WalkWindowsPath(prefix, windows);
    const std::string named = context + "the game's key names " + windows;
    // The drive line is recorded whenever the drive resolved, even if the walk stops further on.
    if (!walk.driveFolder.empty())
        trace.steps.push_back(Format("drive %c: %s -> %s", walk.drive, walk.driveLink.c_str(), walk.driveFolder.c_str()));
    switch (walk.stop) {
    case WindowsPathWalk::Stop::NotFromADrive:
        trace.failure = named + ", which is not a folder on a drive (X:\\...)";
        break;
    case WindowsPathWalk::Stop::NoDriveLink:
        trace.failure = named + Format(", but drive %c: has no link %s", walk.drive, walk.driveLink.c_str());
        break;
    case WindowsPathWalk::Stop::DriveLeadsNowhere:
        trace.failure = named + Format(", but the link %s of drive %c: leads to no folder", walk.driveLink.c_str(), walk.drive);
        break;
    case WindowsPathWalk::Stop::FolderMissing: {
        // Names only the first missing component. For reached "/p/drive_c/" and missing
        // "Games/Orlavane", the message reads "/p/drive_c/Games/Orlavane/ … (/p/drive_c/ holds no
        // folder Games)".
        const std::string first = walk.missing.substr(0, walk.missing.find('/'));
        trace.failure = named + ", which is " + walk.reached + walk.missing + "/, a folder that does not exist (" + walk.reached
            + " holds no folder " + first + ")";
        break;
    }
    case WindowsPathWalk::Stop::Found:
        trace.steps.push_back("Linux folder: " + walk.folder);
        trace.folder = walk.folder;
        break;
    }
    return trace;
}

GameFolderSearch SearchGameFolder()
{
    GameFolderSearch search;
    // Runs one prefix's trace and tags its first step (the "Wine prefix:" line) with the source.
    // search.prefix keeps the first prefix searched unless a later one finds the folder.
    const auto trace = [&](const std::string& prefix, const std::string& source) {
        GameFolderTrace result = TraceGamePath(prefix);
        if (!result.steps.empty()) result.steps.front() += " (" + source + ")";
        search.steps.insert(search.steps.end(), result.steps.begin(), result.steps.end());
        if (search.prefix.empty() || !result.folder.empty()) search.prefix = prefix;
        search.searched.push_back(prefix + " (" + source + ")");
        return result;
    };
    // A non-empty $WINEPREFIX is the only prefix searched, and its failure is passed on word for
    // word.
    if (const char* variable = std::getenv("WINEPREFIX"); variable != nullptr && *variable != '\0') {
        GameFolderTrace result = trace(WinePrefixFolder(), "$WINEPREFIX");
        search.failure = std::move(result.failure);
        search.folder = std::move(result.folder);
        return search;
    }
    std::string home = HomeFolder();
    if (home.empty()) {
        // The empty trace gives the "no Wine prefix" message without touching the file system.
        search.failure = TraceGamePath("").failure;
        return search;
    }
    if (home.back() != '/') home += '/';
    size_t searched = 0;
    size_t nearestSteps = 0;
    // Returning true ends the visit at the first prefix whose key names an existing folder; each
    // miss adds its own failure line to the steps.
    VisitWinePrefixes(home, search.steps, [&](const WinePrefixPlace& place) {
        GameFolderTrace result = trace(place.folder, place.source);
        ++searched;
        if (!result.folder.empty()) {
            search.folder = std::move(result.folder);
            return true;
        }
        search.steps.push_back("no game folder here: " + result.failure);
        // The prefix that came furthest tells the most about what went wrong.
        if (searched == 1 || result.steps.size() > nearestSteps) {
            nearestSteps = result.steps.size();
            search.failure = std::move(result.failure);
        }
        return false;
    });
    // With one miss, its failure stays as is. Several misses are summarised with their count and
    // the nearest miss, and a found folder clears any failure kept from earlier misses.
    if (search.folder.empty() && searched == 0)
        search.failure = "there is no Wine prefix: none in " + home + ".wine/, in a Steam library's steamapps/compatdata/, in "
                       + home + "Games/ (Lutris) or in Bottles' folder";
    else if (search.folder.empty() && searched > 1)
        search.failure = Format("none of the %zu Wine prefixes searched names an existing game folder; the nearest: %s",
                                searched, search.failure.c_str());
    else if (!search.folder.empty())
        search.failure.clear();
    return search;
}

std::unique_ptr<Registry> OpenWineRegistry()
{
    // Runs the whole search, which reads each visited prefix's system.reg, and then reads the
    // chosen one again. The prefix is empty only when no prefix was searched, and then
    // WinePrefixFolder is used.
    const std::string prefix = SearchGameFolder().prefix;
    return OpenWineRegistry(prefix.empty() ? WinePrefixFolder() : prefix);
}

std::unique_ptr<Registry> OpenWineRegistry(const std::string& prefixFolder)
{
    // An empty folder, or a read that throws, leaves the default registry with no keys. The result
    // is still a usable Registry, one whose keys never open.
    WineRegistry keys;
    try {
        if (!prefixFolder.empty())
            keys = WineRegistry::FromFile(prefixFolder + (prefixFolder.back() == '/' ? "" : "/") + "system.reg",
                                          GameKeyBranches());
    } catch (...) {
        // Out of memory half way: no keys rather than some.
    }
    return std::make_unique<WinePrefixRegistry>(std::move(keys), prefixFolder);
}

}  // namespace pellomir
