// A game of full size for the benchmarks, written from a seed: 1,000 maps of a spread of sizes,
// 2,000 image archives, an NPC table of 3,000 lines, 100 scripts of 2,000 lines that between them
// use every map, archive and NPC, and a home with 40 Wine prefixes whose system.reg files hold
// 5 to 20 MB of keys each, the game's key in the last prefix searched. Only the benchmarks use
// it, so the program itself stays as it is; it is written once into a folder and kept there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellomir::bench {

inline constexpr int kLargeMaps = 1000;
inline constexpr int kLargeArchives = 2000;
inline constexpr int kLargeNpcLines = 3000;
inline constexpr int kLargeScripts = 100;
inline constexpr int kLargeScriptLines = 2000;
inline constexpr int kLargePrefixes = 40;

struct LargeGame {
    std::string root;       // ends in '/'
    std::string game;       // the game folder: Orlavane.dat, Map/, TEX/, npcdef.txt, scripts/
    std::string npcDefs;    // game + "npcdef.txt", the NPC table to use with it
    std::string config;     // an XDG_CONFIG_HOME whose pellomir/npcdef.txt is that table
    std::string home;       // the 40 prefixes, the game's key in the last one searched
    std::string homeFirst;  // the same prefixes, the game's key in the first one searched
    std::vector<std::string> scripts;  // the 100 scripts, Shift-JIS, CR LF
};

// Where the large game lives: $PELLOMIR_LARGE_GAME when set, else the build's own folder.
std::string LargeGameRoot();

// The large game at `root` (ending in '/'), written first when it is missing or was left
// half-written (a mark is written last, naming the seed); prints a line while writing.
LargeGame EnsureLargeGame(const std::string& root = LargeGameRoot(), uint64_t seed = 31);

// Writes the whole large game into `root`, replacing what was there. The same seed writes the
// same bytes.
void WriteLargeGame(const std::string& root, uint64_t seed);

}  // namespace pellomir::bench
