// The large game is made from the sample game's pieces, so it looks like the sample and is written
// in seconds: maps are tiled from the sample's maps by whole blocks (the cells, heights and block
// images of real map art), archives are the sample's archives under new numbers, and the
// registries are a system.reg Wine wrote filled up with made-up sections in Wine's order.
#include "LargeGame.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "RegistryFiller.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "platform/Cp932.h"
#include "platform/Format.h"
#include "sample/D2mWriter.h"
#include "sample/PackedWriter.h"
#include "sample/Random.h"
#include "sample/SampleGame.h"
#include "scenario/Characters.h"

namespace pellomir::bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarkName = "complete";
// Changes whenever the generator writes something else for the same seed.
constexpr int kGeneratorVersion = 1;
constexpr int32_t kLargestSide = 2000;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, std::string_view bytes)
{
    WriteFileBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

struct MapPlan {
    int32_t number;
    int32_t width, height;
    int source;  // index into the sample maps tiled from
    int32_t offsetX, offsetY;
};

// Mostly small and middling maps, as a game's towns, rooms and fields are, a tenth large and a
// few as large as the generator writes.
std::vector<MapPlan> PlanMaps(Random& rng, int sources)
{
    std::vector<MapPlan> maps;
    std::set<int32_t> numbers;
    while (static_cast<int>(numbers.size()) < kLargeMaps) numbers.insert(rng.Range(10, 9999));
    for (const int32_t number : numbers) {
        MapPlan plan{number, 0, 0, 0, 0, 0};
        const int kind = rng.Range(0, 99);
        const auto side = [&](int32_t lo, int32_t hi) { return rng.Range(lo, hi); };
        if (kind < 60) plan.width = side(13, 80), plan.height = side(13, 80);
        else if (kind < 90) plan.width = side(80, 300), plan.height = side(80, 300);
        else plan.width = side(300, 600), plan.height = side(300, 600);
        plan.source = rng.Range(0, sources - 1);
        plan.offsetX = rng.Range(0, 40), plan.offsetY = rng.Range(0, 40);
        maps.push_back(plan);
    }
    // The largest few, spread over the list.
    for (const int at : {97, 411, 702, 950}) maps[static_cast<size_t>(at)].width = maps[static_cast<size_t>(at)].height = kLargestSide;
    maps[555].width = kLargestSide, maps[555].height = 700;
    return maps;
}

// A map of `width` x `height` cells whose blocks are the whole blocks of `source`, from block
// (offsetX, offsetY) on, wrapping around; edge blocks keep the cells that fit.
TD2m TiledMap(const TD2m& source, const MapPlan& plan)
{
    TD2m map;
    map.Aux1 = source.Aux1;
    map.SetSize(plan.width, plan.height);
    for (const TD2mPanelImage& image : source.PanelImages) map.AddPanelImage(image);
    const int32_t fullX = source.Width / d2m::CellsPerBlock, fullY = source.Height / d2m::CellsPerBlock;
    for (int32_t by = 0; by < map.BlocksY; ++by)
        for (int32_t bx = 0; bx < map.BlocksX; ++bx) {
            const TD2mPlan& from = source.Plan((bx + plan.offsetX) % fullX, (by + plan.offsetY) % fullY);
            TD2mPlan block = from;
            const int32_t w = std::min(d2m::CellsPerBlock, plan.width - bx * d2m::CellsPerBlock);
            const int32_t h = std::min(d2m::CellsPerBlock, plan.height - by * d2m::CellsPerBlock);
            if (w != from.Width || h != from.Height) {
                block.SetCellSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t c = 0; c < w; ++c)
                        block.Cell(static_cast<size_t>(c), static_cast<size_t>(r)) = from.Cell(static_cast<size_t>(c), static_cast<size_t>(r));
            }
            map.Plan(bx, by) = std::move(block);
        }
    return map;
}

std::string FullWidthDigits(int32_t number)
{
    std::string text;
    for (const char digit : std::to_string(number)) text += Format("\xEF\xBC%c", static_cast<char>(0x90 + (digit - '0')));
    return text;
}

struct NpcLine {
    int32_t id;
    int32_t archive;
};

// The sections of `wine` without those of the game's key, so that a prefix does not name the game.
std::string WithoutGameKey(const std::string& wine)
{
    std::string out;
    bool skipping = false;
    for (size_t at = 0; at < wine.size();) {
        const size_t end = std::min(wine.find('\n', at), wine.size() - 1) + 1;
        const std::string_view line(wine.data() + at, end - at);
        if (line.starts_with("[")) skipping = line.find("\\\\Zephtor\\\\") != std::string_view::npos;
        if (!skipping) out += line;
        at = end;
    }
    return out;
}

// A system.reg of about `bytes` bytes: Wine's own sections, and made-up ones where Wine would
// have written them.
std::string RegistryOfSize(const std::string& wine, size_t bytes, uint32_t seed)
{
    const size_t progIds = InsertionPoint(wine, "Software\\\\Classes\\\\Gen.Component");
    const size_t vendors = InsertionPoint(wine, "Software\\\\Wow6432Node\\\\Vendor");
    if (progIds >= vendors || vendors >= wine.size()) throw std::runtime_error("the Wine fixture is not as expected");
    const size_t generated = bytes - std::min(bytes, wine.size());
    uint32_t state = seed;
    return wine.substr(0, progIds) + ProgIds(generated * 3 / 10, state) + wine.substr(progIds, vendors - progIds)
        + Vendors(generated * 7 / 10, state) + wine.substr(vendors);
}

void MakePrefix(const std::string& prefix, const std::string& systemReg)
{
    fs::create_directories(prefix + "dosdevices");
    fs::create_directories(prefix + "drive_c/windows");
    fs::create_directory_symlink("../drive_c", prefix + "dosdevices/c:");
    WriteAll(prefix + "system.reg", systemReg);
}

void Say(const char* what, std::chrono::steady_clock::time_point started)
{
    std::fprintf(stderr, "large game: %s (%.1f s)\n", what,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

std::string LargeGameRoot()
{
    if (const char* root = std::getenv("PELLOMIR_LARGE_GAME"); root != nullptr && *root != '\0')
        return std::string(root) + (std::string_view(root).ends_with('/') ? "" : "/");
    return PELLOMIR_LARGE_GAME_DIR "/";
}

LargeGame EnsureLargeGame(const std::string& root, uint64_t seed)
{
    const std::string mark = Format("seed %llu, version %d\n", static_cast<unsigned long long>(seed), kGeneratorVersion);
    std::error_code error;
    std::string written;
    if (fs::exists(root + kMarkName, error)) written = ReadAll(root + kMarkName);
    if (written != mark) {
        std::fprintf(stderr, "large game: writing it to %s\n", root.c_str());
        WriteLargeGame(root, seed);
    }
    LargeGame game;
    game.root = root;
    game.game = root + "game/";
    game.npcDefs = game.game + "npcdef.txt";
    game.config = root + "config/";
    game.home = root + "home/";
    game.homeFirst = root + "home-first/";
    for (int i = 1; i <= kLargeScripts; ++i) game.scripts.push_back(game.game + Format("scripts/%.3d.txt", i));
    return game;
}

void WriteLargeGame(const std::string& root, uint64_t seed)
{
    const auto started = std::chrono::steady_clock::now();
    fs::remove_all(root);
    const std::string sample = root + "sample/", game = root + "game/";
    WriteSampleGame(sample);
    for (const char* folder : {"Map", "TEX", "scripts"}) fs::create_directories(game + folder);
    WriteAll(game + "Orlavane.dat", "ORLAVANE LARGE DATA 1\r\nThis folder was written by the benchmarks.\r\n");
    Random rng(seed);

    // Maps, tiled from the sample's maps that have whole blocks to tile with.
    std::vector<TD2m> sources(4);
    const char* sourceNames[] = {"0900.d2m.zip", "0100.d2m.zip", "0120.d2m.zip", "0130.d2m"};
    for (size_t i = 0; i < sources.size(); ++i) sources[i].Open(sample + "Map/" + sourceNames[i]);
    const std::vector<MapPlan> maps = PlanMaps(rng, static_cast<int>(sources.size()));
    for (const MapPlan& plan : maps) {
        const std::vector<uint8_t> bytes = WriteD2m(TiledMap(sources[static_cast<size_t>(plan.source)], plan));
        // zlib's default level for the small maps, its fastest for the rest, which it packs nearly
        // as well and several times as fast; reading them costs the same.
        const int level = bytes.size() > (size_t{1} << 20) ? 1 : 6;
        const std::vector<uint8_t> packed = PackBytes(bytes, static_cast<int32_t>(bytes.size()), level);
        WriteFileBytes(game + Format("Map/%.4d.d2m.zip", plan.number), packed);
    }
    Say("maps written", started);

    // Archives: the sample's player and frame archives under their own numbers, and NPC archives
    // made of the sample's NPC archives under new numbers.
    std::set<int32_t> used;
    for (const CharacterEntry& character : Characters)
        if (!character.IsNpc()) {
            used.insert(character.archiveNumber);
            fs::copy_file(sample + "TEX/" + ArchiveFileName(character.archiveNumber),
                          game + "TEX/" + ArchiveFileName(character.archiveNumber));
        }
    used.insert(382);
    fs::copy_file(sample + "TEX/0382.dtx.zip", game + "TEX/0382.dtx.zip");
    std::vector<std::string> npcArchiveBytes;
    for (const auto& entry : fs::directory_iterator(sample + "TEX")) {
        const int32_t number = std::stoi(entry.path().filename().string().substr(0, 4));
        if (used.contains(number)) continue;
        npcArchiveBytes.push_back(ReadAll(entry.path().string()));
    }
    std::sort(npcArchiveBytes.begin(), npcArchiveBytes.end());
    std::vector<int32_t> npcArchives;
    for (int32_t number = 1; used.size() + npcArchives.size() < static_cast<size_t>(kLargeArchives); ++number) {
        if (used.contains(number) || rng.Percent(12)) continue;
        npcArchives.push_back(number);
        WriteAll(game + "TEX/" + ArchiveFileName(number), npcArchiveBytes[npcArchives.size() % npcArchiveBytes.size()]);
    }
    Say("archives written", started);

    // The NPC table: ids rising with gaps, each archive used, portraits spread over each archive.
    std::vector<NpcLine> npcs;
    std::string table;
    for (int32_t i = 0; i < kLargeNpcLines; ++i) {
        const NpcLine npc{1 + 3 * i + rng.Range(0, 2), npcArchives[static_cast<size_t>(i) % npcArchives.size()]};
        const int32_t image = (i / static_cast<int32_t>(npcArchives.size()) * 7 + i) % 25;
        table += Utf8ToCp932(Format("%d=%d,%d,", npc.id, npc.archive, image) + "仮名" + FullWidthDigits(npc.id)) + "\r\n";
        npcs.push_back(npc);
    }
    WriteAll(game + "npcdef.txt", table);
    fs::create_directories(root + "config/pellomir");
    WriteAll(root + "config/pellomir/npcdef.txt", table);

    // Scripts: each walks over its tenth of a percent of the maps and its share of the NPCs, with
    // every player character, as MakeScript's scripts do.
    static const char* const kTexts[] = {"そうだな。</n>先を急ごう。", "\"We should move on before dark.\"",
                                         "こんにちは。</n>いい天気ですね。", "\"Good day to you, traveller.\"",
                                         "この先は危ないぞ。", "ありがとう。</n>助かったよ。"};
    const size_t mapsPerScript = maps.size() / kLargeScripts, npcsPerScript = npcs.size() / kLargeScripts;
    for (int s = 0; s < kLargeScripts; ++s) {
        std::string script;
        for (int line = 0; line < kLargeScriptLines; ++line) {
            std::string text;
            if (line % 6 == 0) {
                const MapPlan& map = maps[static_cast<size_t>(s) * mapsPerScript + static_cast<size_t>(line / 6) % mapsPerScript];
                const d2m::Point range = d2m::ViewRange(map.width, map.height);
                text = Format("bg,%d,%d,%d", map.number, range.x / 5 + rng.Range(0, range.x * 3 / 5),
                              range.y / 5 + rng.Range(0, range.y * 3 / 5));
            } else if (line % 23 == 11 || line % 31 == 7) {
                text = line % 2 ? "; 場面転換" : "wait,30";
            } else if (line % 47 == 13) {
                text = "bgm,4";
            } else if (line % 10 >= 7) {
                const NpcLine& npc = npcs[static_cast<size_t>(s) * npcsPerScript + static_cast<size_t>(line) % npcsPerScript];
                text = Format("16,%d,村人,", npc.id) + kTexts[2 + line % 4];
            } else {
                const CharacterEntry& character = Characters[static_cast<size_t>(line % 8)];
                const std::string item = character.item;
                text = Format("%d,%d,", character.number, line % 8) + item.substr(item.find('.') + 1) + ","
                    + kTexts[line % 3 == 0 ? 1 : line % 6];
            }
            script += Utf8ToCp932(text) + "\r\n";
        }
        WriteAll(game + Format("scripts/%.3d.txt", s + 1), script);
    }
    Say("NPC table and scripts written", started);

    // The home: ~/.wine, two Steam libraries (30 compatibility prefixes), Lutris' and Bottles'
    // prefixes; the game's key in the last Bottles prefix, the last searched.
    const std::string wine = ReadAll(PELLOMIR_TEST_DATA "wine/system.reg");
    const std::string plain = WithoutGameKey(wine);
    std::vector<std::string> registries;
    for (int i = 0; i < 4; ++i) registries.push_back(RegistryOfSize(plain, size_t{5'000'000} * static_cast<size_t>(i + 1), 2024u + static_cast<uint32_t>(i)));
    const std::string gameRegistry = RegistryOfSize(wine, 12'000'000, 2031u);
    const std::string home = root + "home/";
    std::vector<std::string> prefixes = {home + ".wine/"};
    const std::string steam = home + ".local/share/Steam/", library = root + "SteamLibrary/";
    std::set<int32_t> apps;
    while (apps.size() < 30) apps.insert(rng.Range(200000, 2900000));
    int app = 0;
    for (const int32_t number : apps)
        prefixes.push_back((app++ < 20 ? steam : library) + Format("steamapps/compatdata/%d/pfx/", number));
    for (const char* name : {"battle-net", "epic-games-store", "gog-galaxy", "origin", "ubisoft-connect"})
        prefixes.push_back(home + "Games/" + name + "/");
    for (int i = 1; i <= 4; ++i) prefixes.push_back(home + Format(".local/share/bottles/bottles/Bottle%.2d/", i));
    for (size_t i = 0; i < prefixes.size(); ++i)
        MakePrefix(prefixes[i], i + 1 == prefixes.size() ? gameRegistry : registries[i % registries.size()]);
    const std::string gamePrefix = prefixes.back();
    fs::create_directories(gamePrefix + "drive_c/ゲーム");
    fs::create_directory_symlink(fs::absolute(game).lexically_normal().parent_path(), gamePrefix + "drive_c/ゲーム/オルラヴェイン");
    fs::create_directories(home + ".steam");
    fs::create_directory_symlink("../.local/share/Steam", home + ".steam/steam");
    WriteAll(steam + "steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.substr(0, steam.size() - 1)
                 + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.substr(0, library.size() - 1) + "\"\n\t}\n}\n");

    // The same prefixes with the game's first: ~/.wine is the game's prefix, the rest are shared.
    const std::string first = root + "home-first/";
    fs::create_directories(first + ".local/share");
    fs::create_directory_symlink(gamePrefix.substr(0, gamePrefix.size() - 1), first + ".wine");
    fs::create_directory_symlink(home + ".steam", first + ".steam");
    fs::create_directory_symlink(home + ".local/share/Steam", first + ".local/share/Steam");
    fs::create_directory_symlink(home + ".local/share/bottles", first + ".local/share/bottles");
    fs::create_directory_symlink(home + "Games", first + "Games");
    Say("Wine prefixes written", started);

    WriteAll(root + kMarkName, Format("seed %llu, version %d\n", static_cast<unsigned long long>(seed), kGeneratorVersion));
}

}  // namespace pellomir::bench
