// The NPC table: lines "id=archive,image,name" of Shift-JIS text, kept as the file's bytes so
// that id lookups and field splitting see exactly what the file says. The caller owns the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "platform/StringList.h"

namespace pellomir {

// The lines of a text, as the game's tools write it: a line ends at CR LF, a lone CR or a lone
// LF; a last line without an end counts, a line end at the very end adds no empty line, and a
// NUL byte ends the text. Every line is kept, empty ones too, untrimmed; no byte-order mark is
// recognised (its bytes stay at the start of the first line).
StringList ReadTextLines(std::span<const uint8_t> bytes);

// The fields of a table value. Bytes 1..32 and commas separate fields, so an unquoted name ends
// at its first space ("1134,3,Big Bob" gives 1134 | 3 | Big | Bob); a field that starts with a
// double quote runs to the next lone quote ("" inside is one quote) and may hold blanks and
// commas; double-byte characters are stepped over whole, so a trail byte never ends a field.
// Blanks around commas are dropped; a comma as the value's last byte adds an empty field.
// The fields' Strings(i) raises the list index error for a missing field, as the table's
// readers rely on.
StringList SplitNpcFields(std::string_view value);

// The table built into the program.
StringList BuiltinNpcDefs();

// The table in `fileName`, opened so that others may read it meanwhile. Raises Error with the
// open or read message when the file cannot be read.
StringList ReadNpcDefsFile(const std::string& fileName);

// The file that replaces the built-in table: "npcdef.txt" beside the program's executable, else
// in the user's or the system's configuration folder.
inline constexpr const char* NpcDefsFileName = "npcdef.txt";

// Where a replacement table is looked for, in order: `executableFolder` + "npcdef.txt" (where
// a portable copy keeps it), $XDG_CONFIG_HOME/pellomir/npcdef.txt (~/.config when that is unset
// or not absolute; a user's own table), /etc/pellomir/npcdef.txt (the system's; an installed
// program's folder, /usr/bin, is no place for a user's file).
std::vector<std::string> NpcDefsFiles(const std::string& executableFolder);

// The built-in table, replaced wholly by the first of `files` that is a file (an empty file
// gives an empty table).
StringList LoadNpcDefsFrom(const std::vector<std::string>& files);

// The same over NpcDefsFiles(folder). An empty `folder` keeps the built-in table without looking.
StringList LoadNpcDefs(const std::string& folder);

}  // namespace pellomir
