// Game folder discovery: the walk down the game's key with a registry and a dialog of the test's
// own, then the Wine prefix's registry with its 32-bit view and its drives, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "platform/Error.h"
#include "scenario/FindGamePath.h"
#include "scenario/WinePrefixPlaces.h"

#include "ScopedEnv.h"
#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

const std::string Fixture = PELLOMIR_TEST_DATA "wine/system.reg";
const std::string Base = "\\SOFTWARE\\Zephtor\\Orlavane";

// Keys by their full paths; every call is recorded.
class FakeRegistry : public Registry {
public:
    std::set<std::string> openable;
    std::map<std::string, std::vector<std::string>> subkeys;
    std::map<std::string, std::string> folders;  // Windows folder -> local folder
    std::function<void()> failure;                // when set, runs before every answer (to throw)

    std::vector<std::string> opened;
    std::vector<std::string> asked;  // the folders LocalFolder was asked for

    bool OpenKey(const std::string& keyPath) override
    {
        opened.push_back(keyPath);
        if (failure) failure();
        return openable.contains(keyPath);
    }
    std::vector<std::string> SubkeyNames(const std::string& keyPath) override
    {
        if (failure) failure();
        const auto it = subkeys.find(keyPath);
        return it == subkeys.end() ? std::vector<std::string>{} : it->second;
    }
    std::string LocalFolder(const std::string& windowsFolder) override
    {
        asked.push_back(windowsFolder);
        if (failure) failure();
        const auto it = folders.find(windowsFolder);
        return it == folders.end() ? std::string() : it->second;
    }
};

class FakePrompt : public DataFilePrompt {
public:
    explicit FakePrompt(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::string> AskForDataFile() override
    {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    std::optional<std::string> answer_;
};

// The chain C: -> Games -> Orlavane below the game's key, each level openable.
FakeRegistry ChainRegistry()
{
    FakeRegistry registry;
    registry.openable = {Base, Base + "\\C:", Base + "\\C:\\Games", Base + "\\C:\\Games\\Orlavane"};
    registry.subkeys = {{Base, {"C:"}}, {Base + "\\C:", {"Games"}}, {Base + "\\C:\\Games", {"Orlavane"}}};
    registry.folders = {{"C:\\Games\\Orlavane\\", "/games/orlavane/"}};
    return registry;
}

TEST(FindGamePath, WalkAndItsStops)
{
    struct Case {
        const char* name;
        std::function<void(FakeRegistry&)> change;
        std::optional<std::string> answer;
        std::string result;
        std::vector<std::string> asked;  // what LocalFolder was asked
        int prompts;
    };
    const Case cases[] = {
        {"the chain names an existing folder", [](FakeRegistry&) {}, "/x/y/Orlavane.dat", "/games/orlavane/",
         {"C:\\Games\\Orlavane\\"}, 0},
        {"no base key", [](FakeRegistry& r) { r.openable.erase(Base); }, "/x/y/Orlavane.dat", "/x/y/", {}, 1},
        {"a base key without subkeys", [](FakeRegistry& r) { r.subkeys.erase(Base); }, "/x/y/Orlavane.dat",
         "/x/y/", {}, 1},
        {"only the first subkey is followed",
         [](FakeRegistry& r) {
             r.subkeys[Base] = {"C:", "D:"};
             r.openable.insert(Base + "\\D:");
             r.folders["D:\\"] = "/d/";
         },
         std::nullopt, "/games/orlavane/", {"C:\\Games\\Orlavane\\"}, 0},
        {"the deepest key cannot be opened: its name stays",
         [](FakeRegistry& r) {
             r.openable.erase(Base + "\\C:\\Games\\Orlavane");
             r.subkeys[Base + "\\C:\\Games\\Orlavane"] = {"Never"};
         },
         std::nullopt, "/games/orlavane/", {"C:\\Games\\Orlavane\\"}, 0},
        {"a key in the middle cannot be opened",
         [](FakeRegistry& r) { r.openable.erase(Base + "\\C:\\Games"); }, std::nullopt, "", {"C:\\Games\\"}, 1},
        {"no existing folder: the prompt decides", [](FakeRegistry& r) { r.folders.clear(); },
         "/x/y/Orlavane.dat", "/x/y/", {"C:\\Games\\Orlavane\\"}, 1},
        {"no existing folder, the prompt cancelled", [](FakeRegistry& r) { r.folders.clear(); }, std::nullopt, "",
         {"C:\\Games\\Orlavane\\"}, 1},
        {"a chosen file without a folder", [](FakeRegistry& r) { r.openable.clear(); }, "Orlavane.dat", "", {}, 1},
        {"the folder of the chosen file is not tested", [](FakeRegistry& r) { r.openable.clear(); },
         "/no/such/folder/Orlavane.dat", "/no/such/folder/", {}, 1},
    };
    for (const Case& c : cases) {
        FakeRegistry registry = ChainRegistry();
        c.change(registry);
        FakePrompt prompt(c.answer);
        EXPECT_EQ(FindGamePath(registry, &prompt), c.result) << c.name;
        EXPECT_EQ(registry.asked, c.asked) << c.name;
        EXPECT_EQ(prompt.calls, c.prompts) << c.name;
    }
}

TEST(FindGamePath, OpensFullPathsFromTheRoot)
{
    FakeRegistry registry = ChainRegistry();
    EXPECT_EQ(FindGamePath(registry, nullptr), "/games/orlavane/");
    EXPECT_EQ(registry.opened, (std::vector<std::string>{Base, Base + "\\C:", Base + "\\C:\\Games",
                                                         Base + "\\C:\\Games\\Orlavane"}));
}

TEST(FindGamePath, WithoutAPromptNobodyIsAsked)
{
    FakeRegistry registry = ChainRegistry();
    registry.folders.clear();
    EXPECT_EQ(FindGamePath(registry, nullptr), "");
    registry.openable.clear();
    EXPECT_EQ(FindGamePath(registry, nullptr), "");
}

TEST(FindGamePath, AFailingRegistryCountsAsMissing)
{
    const std::function<void()> failures[] = {
        [] { throw std::bad_alloc(); },
        [] { throw Error("x"); },
        [] { throw 42; },
    };
    for (const auto& failure : failures) {
        FakeRegistry registry = ChainRegistry();
        registry.failure = failure;
        FakePrompt prompt("/x/y/Orlavane.dat");
        EXPECT_EQ(FindGamePath(registry, &prompt), "/x/y/");
        EXPECT_EQ(prompt.calls, 1);
    }
    // Failing only where the folder is looked up: the walk's path is dropped.
    FakeRegistry registry = ChainRegistry();
    int calls = 0;
    registry.failure = [&] {
        if (++calls > 6) throw std::bad_alloc();
    };
    FakePrompt prompt(std::nullopt);
    EXPECT_EQ(FindGamePath(registry, &prompt), "");
    EXPECT_EQ(registry.asked, std::vector<std::string>{"C:\\Games\\Orlavane\\"});
    EXPECT_EQ(prompt.calls, 1);

    class ThrowingPrompt : public DataFilePrompt {
        std::optional<std::string> AskForDataFile() override { throw std::bad_alloc(); }
    } throwing;
    FakeRegistry empty;
    EXPECT_EQ(FindGamePath(empty, &throwing), "");
}

// A registry whose chain never ends (as a key link to itself would make it) is followed only as
// deep as a registry can nest its keys.
TEST(FindGamePath, AnEndlessChainEnds)
{
    class Endless : public Registry {
    public:
        bool OpenKey(const std::string&) override { return true; }
        std::vector<std::string> SubkeyNames(const std::string&) override { return {"a"}; }
        std::string LocalFolder(const std::string& windowsFolder) override
        {
            folder = windowsFolder;
            return {};
        }
        std::string folder;
    } registry;
    EXPECT_EQ(FindGamePath(registry, nullptr), "");
    EXPECT_EQ(registry.folder.size(), 2 * WineRegistry::MaxKeyDepth);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The Windows path the walk yields from a registry, and the local folder it gives.
std::string WalkedPath(WinePrefixRegistry& registry)
{
    class Recorder : public Registry {
    public:
        explicit Recorder(Registry& inner) : inner_(inner) {}
        bool OpenKey(const std::string& p) override { return inner_.OpenKey(p); }
        std::vector<std::string> SubkeyNames(const std::string& p) override { return inner_.SubkeyNames(p); }
        std::string LocalFolder(const std::string& windowsFolder) override
        {
            folder = windowsFolder;
            return {};
        }
        std::string folder;

    private:
        Registry& inner_;
    } recorder(registry);
    FindGamePath(recorder, nullptr);
    return recorder.folder;
}

TEST(WinePrefixRegistry, TheGameSeesThe32BitView)
{
    const std::string fixture = ReadFile(Fixture);
    const std::string wowKey = "[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\";
    const size_t wowLine = fixture.find(wowKey);
    ASSERT_NE(wowLine, std::string::npos);
    std::string without32BitKey = fixture;
    without32BitKey[wowLine + 1] = 'X';  // renames the branch: Xoftware\Wow6432Node\...
    const std::string header = "WINE REGISTRY Version 2\n";

    struct Case { const char* name; std::string file; std::string walked; };
    const Case cases[] = {
        {"64-bit prefix: Software\\Wow6432Node", fixture, "C:\\ゲーム\\オルラヴェイン\\"},
        {"64-bit prefix without the 32-bit key: Software", without32BitKey, "C:\\Games\\Orlavane\\"},
        {"32-bit prefix: Software",
         header + "#arch=win32\n[Software\\\\Zephtor\\\\Orlavane\\\\A:]\n[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\B:]\n",
         "A:\\"},
        {"no architecture: Software",
         header + "[Software\\\\Zephtor\\\\Orlavane\\\\A:]\n[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\B:]\n",
         "A:\\"},
        {"32-bit prefix with the key only in Wow6432Node",
         header + "#arch=win32\n[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\B:]\n[Software\\\\Other]\n", "B:\\"},
        {"names without regard to case", header + "#arch=win64\n[software\\\\wow6432node\\\\ZEPHTOR\\\\orlavane\\\\C:]\n",
         "C:\\"},
        {"no game key", header + "#arch=win64\n[Software\\\\Wow6432Node\\\\Zephtor]\n", ""},
        {"no key at all", "", ""},
    };
    for (const Case& c : cases) {
        WinePrefixRegistry registry(WineRegistry::FromBytes(c.file), "/nonexistent/");
        EXPECT_EQ(WalkedPath(registry), c.walked) << c.name;
    }
}

TEST(WinePrefixRegistry, KeysAndSubkeysThroughTheView)
{
    WinePrefixRegistry registry(WineRegistry::FromFile(Fixture), "/nonexistent/");
    EXPECT_TRUE(registry.OpenKey(Base));
    EXPECT_TRUE(registry.OpenKey("\\software\\zephtor\\ORLAVANE\\c:\\ゲーム"));
    EXPECT_FALSE(registry.OpenKey(Base + "\\C:\\Games"));  // the 64-bit branch's key
    EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\Zephtor\\SortProbe"));
    EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\Wow6432Node"));
    EXPECT_TRUE(registry.OpenKey("\\System\\CurrentControlSet"));  // outside SOFTWARE: the root's
    EXPECT_EQ(registry.SubkeyNames(Base), std::vector<std::string>{"C:"});
    EXPECT_EQ(registry.SubkeyNames(Base + "\\Missing"), std::vector<std::string>{});
    EXPECT_EQ(registry.LocalFolder("C:\\"), "");
}

// The prefix of $WINEPREFIX with Wine's own system.reg and a drive C: whose folder holds both
// the 32-bit and the 64-bit install folder: the game, a 32-bit program, finds its own.
TEST(WinePrefixRegistry, EndToEndThroughWinePrefix)
{
    testing::TempFolder temp("pellomir_e2e");
    const std::string prefix = temp.Path() + "prefix/";
    fs::create_directories(prefix + "dosdevices");
    fs::create_directories(temp.Path() + "drive_c/ゲーム/オルラヴェイン");
    fs::create_directories(temp.Path() + "drive_c/Games/Orlavane");
    fs::copy_file(Fixture, prefix + "system.reg");
    fs::create_directory_symlink("../../drive_c", prefix + "dosdevices/c:");
    const std::string drive = fs::canonical(temp.Path() + "drive_c").string() + "/";

    const testing::ScopedEnv env("WINEPREFIX", prefix);
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), drive + "ゲーム/オルラヴェイン/");

    // A prefix whose 32-bit branch lacks the game's key: the 64-bit one is read.
    std::string file = ReadFile(Fixture);
    file[file.find("[Software\\\\Wow6432Node\\\\Zephtor\\\\Orlavane\\\\") + 1] = 'X';
    std::ofstream(prefix + "system.reg", std::ios::binary | std::ios::trunc) << file;
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), drive + "Games/Orlavane/");

    // No folder: nobody to ask on the command line, the dialog's answer in the window.
    fs::remove_all(temp.Path() + "drive_c/Games");
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), "");
    FakePrompt prompt("/x/y/Orlavane.dat");
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), &prompt), "/x/y/");

    // No system.reg: no keys.
    const testing::ScopedEnv empty("WINEPREFIX", temp.Path() + "empty");
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), &prompt), "/x/y/");
    EXPECT_EQ(prompt.calls, 2);
}

// The search told step by step: each way a prefix can fail names the step that failed and what
// was known by then, and the folder found is the one FindGamePath finds.
TEST(TraceGamePath, NamesTheStepThatFailed)
{
    testing::TempFolder temp("pellomir_trace");
    const std::string root = temp.Path();
    fs::create_directories(root + "drive_c/Games/Orlavane");
    const std::string drive = fs::canonical(root + "drive_c").string() + "/";
    const std::string header = "WINE REGISTRY Version 2\n#arch=win32\n";
    const auto key = [](const std::string& path) { return "[Software\\\\Zephtor\\\\Orlavane\\\\" + path + "] 0\n"; };

    struct Case {
        const char* name;
        std::optional<std::string> systemReg;  // nullopt: no file
        std::string drives;                    // "c" links dosdevices/c: to drive_c, "f" a link to nowhere
        std::string failure;                   // PREFIX stands for the prefix folder
        std::string folder;
    };
    const std::string where = "in the Wine prefix PREFIX (a 32-bit prefix, read through Software), ";
    const Case cases[] = {
        {"no system.reg", std::nullopt, "c", "the Wine prefix PREFIX has no system.reg", ""},
        {"not a registry", "REGEDIT4\n[Software]\n", "c", "PREFIXsystem.reg holds no keys: it is not a Wine registry file", ""},
        {"no Software", header + "[System\\\\Setup] 0\n", "c", "PREFIXsystem.reg has no key Software", ""},
        // A 64-bit prefix with no Wow6432Node branch at all still has Software: the key is missing.
        {"64-bit without Wow6432Node", "WINE REGISTRY Version 2\n#arch=win64\n[Software\\\\Other] 0\n", "c",
         "in the Wine prefix PREFIX (a 64-bit prefix without Software\\Wow6432Node), there is no key "
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane, neither under Software\\Wow6432Node nor under Software", ""},
        {"no game key", header + "[Software\\\\Zephtor] 0\n", "c",
         where + "there is no key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane", ""},
        {"a key without subkeys", header + "[Software\\\\Zephtor\\\\Orlavane] 0\n", "c",
         where + "the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane has no subkeys to name the folder", ""},
        {"no drive letter", header + key("Games\\\\Orlavane"), "c",
         where + "the game's key names Games\\Orlavane\\, which is not a folder on a drive (X:\\...)", ""},
        {"a drive without a link", header + key("D:\\\\Games\\\\Orlavane"), "c",
         where + "the game's key names D:\\Games\\Orlavane\\, but drive D: has no link PREFIXdosdevices/d:", ""},
        {"a drive link to nowhere", header + key("F:\\\\Games"), "cf",
         where + "the game's key names F:\\Games\\, but the link PREFIXdosdevices/f: of drive F: leads to no folder", ""},
        {"a folder that does not exist", header + key("C:\\\\Games\\\\Old\\\\Orlavane"), "c",
         where + "the game's key names C:\\Games\\Old\\Orlavane\\, which is DRIVEGames/Old/Orlavane/, a folder that "
                 "does not exist (DRIVEGames/ holds no folder Old)", ""},
        {"found", header + key("C:\\\\games\\\\ORLAVANE"), "c", "", "DRIVEGames/Orlavane/"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string prefix = root + "prefix" + std::to_string(n++) + "/";
        fs::create_directories(prefix + "dosdevices");
        if (c.systemReg) std::ofstream(prefix + "system.reg", std::ios::binary) << *c.systemReg;
        if (c.drives.find('c') != std::string::npos) fs::create_directory_symlink("../../drive_c", prefix + "dosdevices/c:");
        if (c.drives.find('f') != std::string::npos) fs::create_directory_symlink(root + "nowhere", prefix + "dosdevices/f:");
        const auto expand = [&](std::string text) {
            for (const auto& [name, value] : {std::pair<std::string, std::string>{"PREFIX", prefix}, {"DRIVE", drive}})
                for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
            return text;
        };
        const GameFolderTrace trace = TraceGamePath(prefix);
        EXPECT_EQ(trace.failure, expand(c.failure)) << c.name;
        EXPECT_EQ(trace.folder, expand(c.folder)) << c.name;
        EXPECT_EQ(trace.folder, FindGamePath(*OpenWineRegistry(prefix), nullptr)) << c.name;
    }
    EXPECT_EQ(TraceGamePath("").failure, "there is no Wine prefix: $WINEPREFIX is not set and there is no home folder");
    EXPECT_EQ(TraceGamePath(root + "nowhere").failure, "there is no Wine prefix " + root + "nowhere/: no such folder");
}

// Every step of a search that succeeds is told, from the prefix to the Linux folder.
TEST(TraceGamePath, TellsEveryStepOfAFind)
{
    testing::TempFolder temp("pellomir_trace");
    const std::string prefix = temp.Path() + "prefix/";
    fs::create_directories(prefix + "dosdevices");
    fs::create_directories(temp.Path() + "drive_c/ゲーム/オルラヴェイン");
    fs::copy_file(Fixture, prefix + "system.reg");
    fs::create_directory_symlink("../../drive_c", prefix + "dosdevices/c:");
    const std::string drive = fs::canonical(temp.Path() + "drive_c").string() + "/";
    const GameFolderTrace trace = TraceGamePath(prefix);
    const std::vector<std::string> steps = {
        "Wine prefix: " + prefix,
        "registry: " + prefix + "system.reg, a 64-bit prefix, read through Software\\Wow6432Node, as a 32-bit program "
                                "sees SOFTWARE",
        "game key: HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane names C:\\ゲーム\\オルラヴェイン\\",
        "drive C: " + prefix + "dosdevices/c: -> " + drive,
        "Linux folder: " + drive + "ゲーム/オルラヴェイン/",
    };
    EXPECT_EQ(trace.steps, steps);
    EXPECT_EQ(trace.failure, "");
}

}  // namespace
}  // namespace pellomir

namespace pellomir {
namespace {

// A player's home with every kind of prefix: ~/.wine without the game, Steam (reached by its
// link too) whose library list names a second library, compatibility prefixes that cannot be
// read or lack the game's key before the one that holds it, then Lutris and Bottles prefixes
// that hold it too. Each step takes the earlier winner away; the search reads the prefixes in
// order, passes over the ones that fail and takes the first whose key names a folder.
TEST(SearchGameFolder, ReadsEveryPrefixAPlayerHasInOrder)
{
    testing::TempFolder temp("pellomir_home");
    const std::string home = temp.Path();
    const std::string steam = home + ".local/share/Steam/";
    const std::string library2 = home + "library2/";
    const std::string noKey = "WINE REGISTRY Version 2\n#arch=win64\n[Software\\\\Wow6432Node\\\\Other] 0\n";
    // A prefix as Wine makes one: its registry and drive C: in drive_c beside it.
    const auto makePrefix = [](const std::string& prefix, const std::optional<std::string>& registry) {
        fs::create_directories(prefix + "dosdevices");
        fs::create_directories(prefix + "drive_c/ゲーム/オルラヴェイン");
        fs::create_directory_symlink("../drive_c", prefix + "dosdevices/c:");
        if (registry) std::ofstream(prefix + "system.reg", std::ios::binary) << *registry;
        else fs::copy_file(Fixture, prefix + "system.reg");
        return fs::canonical(prefix + "drive_c").string() + "/ゲーム/オルラヴェイン/";
    };
    makePrefix(home + ".wine/", noKey);
    fs::create_directories(steam + "steamapps");
    fs::create_directories(home + ".steam");
    fs::create_directory_symlink(steam, home + ".steam/steam");
    const std::string listFile = steam + "steamapps/libraryfolders.vdf";
    const std::string list = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam + "\"\n\t}\n\t\"1\"\n\t{\n"
                             "\t\t\"path\"\t\t\"" + library2 + "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"/nonexistent/lib\"\n\t}\n}\n";
    std::ofstream(listFile) << list;
    fs::create_directories(steam + "steamapps/compatdata/20/pfx");
    fs::create_directory_symlink("system.reg", steam + "steamapps/compatdata/20/pfx/system.reg");  // a loop
    makePrefix(steam + "steamapps/compatdata/100/pfx/", noKey);
    fs::create_directories(steam + "steamapps/compatdata/7/");  // no pfx: not a prefix yet
    const std::string inSteam = makePrefix(library2 + "steamapps/compatdata/3000/pfx/", std::nullopt);
    const std::string inLutris = makePrefix(home + "Games/orlavane/", std::nullopt);
    const std::string inBottles = makePrefix(home + ".local/share/bottles/bottles/Orlavane/", std::nullopt);
    const std::string inFlatpak = makePrefix(home + ".var/app/com.usebottles.bottles/data/bottles/bottles/o/", std::nullopt);

    const testing::ScopedEnv homeVariable("HOME", home);
    const testing::ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    // The prefixes read, in order, and what each gave.
    const auto read = [](const GameFolderSearch& search) {
        std::vector<std::string> lines;
        for (const std::string& step : search.steps)
            if (step.starts_with("Wine prefix: ") || step.starts_with("no game folder here: ")
                || step.starts_with("Steam library list: ") || step.starts_with("Linux folder: "))
                lines.push_back(step);
        return lines;
    };
    const std::string noKeyIn = ", read through Software\\Wow6432Node), there is no key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane";

    GameFolderSearch search = SearchGameFolder();
    EXPECT_EQ(search.folder, inSteam);
    EXPECT_EQ(search.prefix, library2 + "steamapps/compatdata/3000/pfx/");
    EXPECT_EQ(read(search), (std::vector<std::string>{
        "Wine prefix: " + home + ".wine/ (~/.wine)",
        "no game folder here: in the Wine prefix " + home + ".wine/ (a 64-bit prefix" + noKeyIn,
        "Steam library list: " + home + ".steam/steam/steamapps/libraryfolders.vdf: 3 libraries (" + steam + ", " + library2
            + ", /nonexistent/lib/)",
        "Wine prefix: " + home + ".steam/steam/steamapps/compatdata/20/pfx/ (Steam library " + home + ".steam/steam/, app 20)",
        "no game folder here: cannot read " + home + ".steam/steam/steamapps/compatdata/20/pfx/system.reg: Too many levels of "
            "symbolic links",
        "Wine prefix: " + home + ".steam/steam/steamapps/compatdata/100/pfx/ (Steam library " + home + ".steam/steam/, app 100)",
        "no game folder here: in the Wine prefix " + home + ".steam/steam/steamapps/compatdata/100/pfx/ (a 64-bit prefix"
            + noKeyIn,
        "Wine prefix: " + library2 + "steamapps/compatdata/3000/pfx/ (Steam library " + library2 + ", app 3000)",
        "Linux folder: " + inSteam,
    }));
    EXPECT_EQ(search.failure, "");
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), inSteam);
    // The first library is where a file dialog looking for the game starts.
    EXPECT_EQ(SteamLibraryFolders(home), (std::vector<std::string>{home + ".steam/steam/", library2}));

    // A damaged list keeps the libraries it named before the fault: here none but Steam's own.
    std::ofstream(listFile, std::ios::trunc) << list.substr(0, list.find(library2) + 3);
    search = SearchGameFolder();
    EXPECT_EQ(search.folder, inLutris);
    EXPECT_NE(std::find(search.steps.begin(), search.steps.end(),
                        "Steam library list: " + home + ".steam/steam/steamapps/libraryfolders.vdf: line 9: a string that "
                        "is never closed; read before that: 1 library (" + steam + ")"),
              search.steps.end());
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), inLutris);

    fs::remove_all(home + "Games");
    EXPECT_EQ(SearchGameFolder().folder, inBottles);
    fs::remove_all(home + ".local/share/bottles");
    EXPECT_EQ(SearchGameFolder().folder, inFlatpak);

    // $WINEPREFIX, when set, is the only prefix read.
    {
        const testing::ScopedEnv prefix("WINEPREFIX", home + ".wine");
        search = SearchGameFolder();
        EXPECT_EQ(search.folder, "");
        EXPECT_EQ(read(search), std::vector<std::string>{"Wine prefix: " + home + ".wine/ ($WINEPREFIX)"});
        EXPECT_EQ(search.failure, "in the Wine prefix " + home + ".wine/ (a 64-bit prefix" + noKeyIn);
    }

    // None left: the failure counts the prefixes read (a ~/.wine that is not there is none of
    // them, only a place looked at) and names the one that came nearest.
    fs::remove_all(home + ".var");
    fs::remove_all(home + ".wine");
    search = SearchGameFolder();
    EXPECT_EQ(search.folder, "");
    EXPECT_EQ(search.failure, "none of the 2 Wine prefixes searched names an existing game folder; the nearest: in the Wine "
                              "prefix " + home + ".steam/steam/steamapps/compatdata/100/pfx/ (a 64-bit prefix" + noKeyIn);
    EXPECT_EQ(search.searched, (std::vector<std::string>{
        home + ".steam/steam/steamapps/compatdata/20/pfx/ (Steam library " + home + ".steam/steam/, app 20)",
        home + ".steam/steam/steamapps/compatdata/100/pfx/ (Steam library " + home + ".steam/steam/, app 100)"}));
    EXPECT_EQ(search.steps.front(), "~/.wine: no prefix, there is no folder " + home + ".wine/");
    EXPECT_EQ(FindGamePath(*OpenWineRegistry(), nullptr), "");

    // A home with none of them: no prefix searched, every place looked at told, Steam's absence too.
    fs::remove_all(home + ".local");
    fs::remove_all(home + ".steam");
    search = SearchGameFolder();
    EXPECT_EQ(search.failure, "there is no Wine prefix: none in " + home + ".wine/, in a Steam library's "
                              "steamapps/compatdata/, in " + home + "Games/ (Lutris) or in Bottles' folder");
    EXPECT_TRUE(search.searched.empty());
    EXPECT_EQ(search.steps, (std::vector<std::string>{
        "~/.wine: no prefix, there is no folder " + home + ".wine/",
        "Steam: no installation, no library (none of " + home + ".steam/steam/, " + home + ".local/share/Steam/, " + home
            + ".var/app/com.valvesoftware.Steam/.local/share/Steam/ is there)",
        "Lutris: no prefix, there is no folder " + home + "Games/",
        "Bottles: no prefix, there is no folder " + home + ".local/share/bottles/bottles/",
        "Bottles, Flatpak: no prefix, there is no folder " + home + ".var/app/com.usebottles.bottles/data/bottles/bottles/"}));
    EXPECT_EQ(SteamLibraryFolders(home), std::vector<std::string>{});
}

}  // namespace
}  // namespace pellomir
