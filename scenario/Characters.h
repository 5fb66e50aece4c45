// The speaking characters of the dialogue command, in the order of the character picker: the
// picker's item text, the character number the script uses and the portrait archive number.
// GetCharaImage and the editor read this one table, so the two can never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Format.h"

namespace pellomir {

inline constexpr int32_t NoArchive = -1;

// The character number of the NPC entry, whose portraits come from the NPC table.
inline constexpr int32_t NpcCharaType = 16;

struct CharacterEntry {
    const char* item;       // the picker's item text
    int32_t number;         // the character number of the dialogue command
    int32_t archiveNumber;  // the portrait archive; NoArchive for the NPC entry

    constexpr bool IsNpc() const { return number == NpcCharaType; }
};

inline constexpr std::array<CharacterEntry, 9> Characters = {{
    {"0.Ferro", 0, 1145},
    {"1.Quenna", 1, 1147},
    {"2.Dovik", 2, 421},
    {"3.Yaelle", 3, 1138},
    {"7.Orsa", 7, 1140},
    {"8.Kelder", 8, 1136},
    {"9.Hapsa", 9, 419},
    {"10.Weylin", 10, 825},
    {"16.NPC", NpcCharaType, NoArchive},
}};

// The entry at a picker index; an index outside the picker is the list index error.
inline const CharacterEntry& CharacterAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= Characters.size())
        throw Error(Format(messages::ListIndex, index));
    return Characters[static_cast<size_t>(index)];
}

// The picker index of a character number, if the picker has it.
constexpr std::optional<int> CharacterIndexOf(int32_t number)
{
    for (size_t i = 0; i < Characters.size(); ++i)
        if (Characters[i].number == number) return static_cast<int>(i);
    return std::nullopt;
}

// The portrait archive of a player character number; NoArchive for every other number, the
// NPC entry's included.
constexpr int32_t PlayerArchive(int32_t charaType)
{
    const std::optional<int> index = CharacterIndexOf(charaType);
    return index ? Characters[static_cast<size_t>(*index)].archiveNumber : NoArchive;
}

// The file name in the image catalogue: the number with at least four digits (421 -> "0421.dtx.zip").
inline constexpr const char* ArchiveFileNameFormat = "%.4d.dtx.zip";

inline std::string ArchiveFileName(int32_t archiveNumber)
{
    return Format(ArchiveFileNameFormat, archiveNumber);
}

}  // namespace pellomir
