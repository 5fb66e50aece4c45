// The game as the language server reads it: the folder (or none), its scenario and maps, the one
// script checker over them, and what the files of Map/ and TEX/ were when they were read, so a
// change on disk is seen and a picture's name can say which files it shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/scene/ScriptCheck.h"
#include "app/scene/SceneInputs.h"
#include "platform/StringList.h"
#include "scenario/Scenario.h"

namespace pellomir {

// Each file of the game's Map/ and TEX/ folders, by its lower-case name within its folder
// ("map/0100.d2m.zip"), with its size and modification time.
using GameFileIdentities = std::map<std::string, std::string>;
GameFileIdentities ReadGameFileIdentities(const std::string& gameDir);

class ServerGame {
public:
    // `gameDir` ends in '/', or is empty for none: then the checks that need the game are left out.
    ServerGame(std::string gameDir, StringList npcDefs, MeasureTextFit measure);

    bool HasGame() const { return !gameDir_.empty(); }
    const std::string& GameDir() const { return gameDir_; }
    Scenario& GetScenario() { return scenario_; }
    SceneMaps& Maps() { return maps_; }
    ScriptChecker& Checker() { return checker_; }
    const MeasureTextFit& Measure() const { return measure_; }
    const GameFileIdentities& Files() const { return files_; }
    // "size:mtime" of one game file ("map/0100.d2m.zip"), or empty when there is none.
    std::string IdentityOf(const std::string& folderAndName) const;

    // The listed maps, as the map list offers them.
    const std::vector<std::string>& MapFiles();
    // A listed map's size in cells, read from its header once while the file stays the same;
    // nullopt when that cannot be read.
    std::optional<std::pair<int32_t, int32_t>> MapSize(const std::string& mapFile);

private:
    std::string gameDir_;
    Scenario scenario_;
    SceneMaps maps_;
    MeasureTextFit measure_;
    ScriptChecker checker_;
    GameFileIdentities files_;
    std::optional<std::vector<std::string>> mapFiles_;
    std::optional<std::string> mapFolder_;  // the Map folder, found once
};

}  // namespace pellomir
