// Writes the benchmarks' large game: `make_large_game [FOLDER]` (default: where the benchmarks
// look for it, $PELLOMIR_LARGE_GAME or the build's large-game/), replacing what is there.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "LargeGame.h"

int main(int argc, char** argv)
{
    using namespace pellomir::bench;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: make_large_game [FOLDER]\n");
        return 2;
    }
    std::string root = argc == 2 ? argv[1] : LargeGameRoot();
    if (root.back() != '/') root += '/';
    try {
        const auto started = std::chrono::steady_clock::now();
        WriteLargeGame(root, 31);
        std::printf("wrote the large game to %s in %.1f s\n", root.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_large_game: %s\n", error.what());
        return 1;
    }
    return 0;
}
