// A writer's script over the sample game for the benchmarks: a background every sixth line,
// cycling the listed maps and moving the view, dialogues of every character and a few NPCs in
// between, a comment now and then, and now and then a background that no dialogue follows.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

struct Scene {
    std::optional<std::string> bg, dialogue;
};

struct Script {
    std::string bytes;                 // Shift-JIS, CR LF
    std::vector<Scene> scenes;         // as the storyboard makes them (no line fails)
    std::set<int32_t> maps;            // the map numbers it uses
    std::set<std::string> archives;    // the portrait archives it uses
};

// A script of `lines` lines.
inline Script MakeScript(int lines)
{
    static const int32_t maps[][3] = {{100, 4800, 1920}, {120, 2200, 900}, {900, 14000, 5000}, {100, 4300, 1700},
                                      {900, 16000, 8200}, {120, 3400, 1200}};
    static const int32_t npcs[] = {1, 83, 268, 428, 485, 20, 100};
    const StringList table = BuiltinNpcDefs();
    Script script;
    std::optional<std::string> bg;
    bool bgUsed = true;
    for (int line = 0; line < lines; ++line) {
        std::string text;
        if (line % 6 == 0) {
            if (bg && !bgUsed) script.scenes.push_back({bg, std::nullopt});
            const int32_t* map = maps[(line / 6) % std::size(maps)];
            text = Format("bg,%d,%d,%d", map[0], map[1] + (line % 7) * 40, map[2] + (line % 5) * 24);
            bg = text;
            bgUsed = false;
            script.maps.insert(map[0]);
        } else if (line % 23 == 11 || line % 31 == 7) {
            text = line % 2 ? "; 場面転換" : "wait,30";
        } else if (line % 47 == 13) {
            text = "bgm,4";  // and the background before it stands alone when the next one follows
        } else {
            const int who = line % 10;
            if (who == 9) {
                const int32_t id = npcs[line % std::size(npcs)];
                text = Format("16,%d,村人,", id)
                    + (line % 3 ? "こんにちは。</n>いい天気ですね。" : "\"Good day to you, traveller.\"");
                const StringList fields = SplitNpcFields(table.ValueFromIndex(table.IndexOfName(Format("%d", id))));
                script.archives.insert(ArchiveFileName(std::stoi(fields.Strings(0))));
            } else {
                const CharacterEntry& character = Characters[static_cast<size_t>(who % 8)];
                const std::string item = character.item;  // "2.Dovik": the name after the dot
                text = Format("%d,%d,", character.number, line % 8) + item.substr(item.find('.') + 1) + ","
                    + (line % 4 ? "そうだな。</n>先を急ごう。" : "\"We should move on before dark.\"");
                script.archives.insert(ArchiveFileName(character.archiveNumber));
            }
            script.scenes.push_back({bg, text});
            bgUsed = true;
        }
        script.bytes += Utf8ToCp932(text) + "\r\n";
    }
    if (bg && !bgUsed) script.scenes.push_back({bg, std::nullopt});
    script.archives.insert("0382.dtx.zip");
    return script;
}

}  // namespace pellomir
