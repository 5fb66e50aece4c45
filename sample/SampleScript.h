// The sample game's scenario script, script.txt: a short story that walks through the listed maps
// and the characters, NPCs included, with the script's other commands and comment lines between
// the scenes, as a writer's file looks (Shift-JIS, CR LF). `pellomir storyboard` draws it.
#pragma once

#include <string>

namespace pellomir {

// The whole file, Shift-JIS bytes with CR LF line ends. Every scene command in it draws.
std::string SampleScriptBytes();

}  // namespace pellomir
