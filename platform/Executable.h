// Where the running program lives: files shipped beside it (the NPC table override) are looked
// up there, never in the current folder.
#pragma once

#include <string>

namespace pellomir {

// The folder of the running executable, ending in '/'; empty when the system cannot say.
std::string ExecutableFolder();

}  // namespace pellomir
