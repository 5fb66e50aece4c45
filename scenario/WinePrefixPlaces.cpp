/*
 * Finds the Wine prefixes a player may use, in a fixed order. VisitWinePrefixes tries ~/.wine,
 * then every Steam library's compatdata app folders in AppOrder, then the Lutris and Bottles
 * folders through VisitEach, and stops at the first place for which `visit` returns true. Its
 * `once` wrapper keeps a set of resolved folders shared by all these steps, so a prefix reached by
 * two paths is visited once. SteamLibraries resolves each installation with RealFolder and writes
 * to `notes` what each libraryfolders.vdf gave, as it reaches it.
 */
#include "scenario/WinePrefixPlaces.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "platform/Directory.h"
#include "platform/Format.h"
#include "platform/SteamLibraryList.h"

namespace pellomir {

namespace {

// Where a folder finally is (links followed), ending in '/'; empty when it is no folder.
std::string RealFolder(const std::string& path)
{
    // realpath with a null buffer allocates the result, which the unique_ptr frees; a path that
    // does not exist gives null and so an empty answer.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved || !DirectoryExists(resolved.get())) return {};
    std::string folder = resolved.get();
    // realpath returns no trailing slash except for the root itself, so one is added; "/" stays
    // "/".
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::vector<std::string> Subfolders(const std::string& folder)
{
    std::vector<std::string> names;
    for (const DirEntry& entry : ListDirectory(folder, "*"))
        if (entry.isDirectory) names.push_back(entry.name);
    return names;
}

// App numbers in numeric order, any other name after them in the listing's order.
bool AppOrder(const std::string& a, const std::string& b)
{
    const auto isNumber = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Numbers sort before other names. Two other names compare equal, so stable_sort keeps their
    // listing order. Numbers compare by length, then by text: "570" comes before "1234" because it
    // is shorter.
    if (isNumber(a) != isNumber(b)) return isNumber(a);
    if (!isNumber(a)) return false;
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string Listed(const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
    return text;
}

// The libraries of every Steam installation, each one once, in the order they are searched.
std::vector<std::string> SteamLibraries(const std::string& home, std::vector<std::string>& notes)
{
    const std::string installations[] = {home + ".steam/steam/", home + ".local/share/Steam/",
                                         home + ".var/app/com.valvesoftware.Steam/.local/share/Steam/"};
    std::vector<std::string> libraries;
    std::set<std::string> seen;
    const auto add = [&](const std::string& folder) {
        // Duplicates are found by resolved path, but the folder is kept as it was spelled, so the
        // first spelling reached wins.
        const std::string real = RealFolder(folder);
        if (real.empty()) {
            notes.push_back("Steam library " + folder + ": not there");
        } else if (seen.insert(real).second) {
            libraries.push_back(folder);
        }
    };
    std::set<std::string> installationsSeen;
    for (const std::string& installation : installations) {
        const std::string real = RealFolder(installation);
        // An installation whose resolved path was already seen is skipped whole; ~/.steam/steam
        // usually resolves to ~/.local/share/Steam. The installation folder itself is the first
        // library added for it.
        if (real.empty() || !installationsSeen.insert(real).second) continue;
        add(installation);
        const std::string file = installation + "steamapps/libraryfolders.vdf";
        // A directory at this path is still handed to the reader rather than noted as missing.
        if (!FileExists(file) && !DirectoryExists(file)) {
            notes.push_back("Steam library list: " + file + " is not there");
            continue;
        }
        const SteamLibraryList list = ReadSteamLibraryListFile(file);
        const std::string read = list.folders.empty() ? std::string("no library")
                               : Format("%zu %s (%s)", list.folders.size(), list.folders.size() == 1 ? "library" : "libraries",
                                        Listed(list.folders).c_str());
        // When the list reports a fault, the folders read before that fault are still noted and
        // added.
        notes.push_back("Steam library list: " + file + ": "
                        + (list.fault.empty() ? read : list.fault + "; read before that: " + read));
        for (const std::string& folder : list.folders) add(folder);
    }
    // This note appears only when none of the three installation folders resolves.
    if (installationsSeen.empty())
        notes.push_back("Steam: no installation, no library (none of " + Listed({installations[0], installations[1], installations[2]})
                        + " is there)");
    return libraries;
}

bool VisitEach(const std::string& parent, const std::string& below, const std::string& source,
               std::vector<std::string>& notes, const std::function<bool(const WinePrefixPlace&)>& visit)
{
    if (!DirectoryExists(parent)) {
        notes.push_back(source + ": no prefix, there is no folder " + parent);
        return false;
    }
    // `below` is appended to each subfolder; every caller here passes "".
    for (const std::string& name : Subfolders(parent))
        if (visit({parent + name + "/" + below, source})) return true;
    return false;
}

}  // namespace

std::vector<std::string> SteamLibraryFolders(const std::string& home)
{
    std::vector<std::string> notes;
    return SteamLibraries(home, notes);
}

void VisitWinePrefixes(const std::string& home, std::vector<std::string>& notes,
                       const std::function<bool(const WinePrefixPlace&)>& visit)
{
    std::set<std::string> visited;
    // A prefix reached by two ways (a library that is also another's link) is read once.
    const auto once = [&](const WinePrefixPlace& place) {
        // A folder that does not resolve is passed to `visit` without being recorded.
        const std::string real = RealFolder(place.folder);
        if (!real.empty() && !visited.insert(real).second) return false;
        return visit(place);
    };
    // A prefix that is not there is no prefix searched; saying where it was looked for is enough.
    if (!DirectoryExists(home + ".wine/")) {
        notes.push_back("~/.wine: no prefix, there is no folder " + home + ".wine/");
    } else if (once({home + ".wine/", "~/.wine"})) {
        return;
    }
    for (const std::string& library : SteamLibraries(home, notes)) {
        const std::string compatdata = library + "steamapps/compatdata/";
        std::vector<std::string> apps = Subfolders(compatdata);
        std::stable_sort(apps.begin(), apps.end(), AppOrder);
        for (const std::string& app : apps) {
            const std::string prefix = compatdata + app + "/pfx/";
            // An app folder without a pfx subfolder is skipped and gets no note.
            if (!DirectoryExists(prefix)) continue;
            if (once({prefix, "Steam library " + library + ", app " + app})) return;
        }
    }
    // Each call returns true once `visit` accepts a prefix, which ends the search before the next
    // place is looked at.
    if (VisitEach(home + "Games/", "", "Lutris", notes, once)) return;
    if (VisitEach(home + ".local/share/bottles/bottles/", "", "Bottles", notes, once)) return;
    VisitEach(home + ".var/app/com.usebottles.bottles/data/bottles/bottles/", "", "Bottles, Flatpak", notes, once);
}

}  // namespace pellomir
