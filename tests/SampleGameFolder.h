// The sample game written to a fresh temporary folder, removed again with the object; for tests
// and benchmarks that need a whole game folder.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sample/SampleGame.h"

namespace pellomir {

class SampleGameFolder {
public:
    SampleGameFolder()
    {
        static std::atomic<int> serial{0};
        root_ = std::filesystem::temp_directory_path()
            / ("pellomir-sample-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        WriteSampleGame(Path());
    }
    ~SampleGameFolder() { std::filesystem::remove_all(root_); }
    SampleGameFolder(const SampleGameFolder&) = delete;
    SampleGameFolder& operator=(const SampleGameFolder&) = delete;

    // The game folder, ending in '/'.
    std::string Path() const { return root_.string() + "/"; }

    // The bytes of a file of the game, by its path inside the game folder ("Map/0900.d2m.zip").
    std::vector<uint8_t> ReadFile(const std::string& relativePath) const
    {
        std::ifstream file(root_ / relativePath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path root_;
};

}  // namespace pellomir
