// The parts of one held script line that the editor features point at: what kind of line it is
// (a heading, a comment, a scene command, another of the game's commands, prose), and where each
// of its parts lies, as byte offsets into the held UTF-8 line. Highlighting, hints, folding,
// references and symbols all read lines through this one place, so they agree on what a line is.
//
//   ＃ 第一幕　川辺の村          heading (a line starting with ＃ or #)
//   ; a note                    comment (a line starting with ;)
//   bg,100,4800,1920            keyword, map, coordinate, coordinate
//   2,3,ドヴィク,やあ</n>元気?   character, portrait, name, text, line break, text
//   wait,30                     another command of the game: its name, then its arguments
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/lsp/LineDiagnostics.h"

namespace pellomir {

enum class HeldLineKind { Blank, Heading, Comment, Background, Dialogue, GameCommand, Prose };

enum class LinePartKind {
    Keyword,     // "bg"
    Map,         // a background's map number
    Coordinate,  // a background's X or Y
    Character,   // a dialogue's character number
    Portrait,    // a dialogue's image number (an NPC's id for character 16)
    Name,        // the speaker's name
    Text,        // a run of the dialogue text
    LineBreak,   // "</n>" inside the text
    Heading,
    Comment,
    CommandName,      // the first field of another game command ("wait")
    CommandArgument,  // each of its other fields
};

struct LinePart {
    LinePartKind kind;
    size_t begin = 0;  // byte offsets into the line, blanks around a field left out
    size_t end = 0;
};

HeldLineKind KindOfHeldLine(std::string_view line);

// The parts of a line in the order they stand; none for a blank line or prose.
std::vector<LinePart> PartsOfLine(std::string_view line);

// A heading's title: the line without its mark and the blanks around it.
std::string HeadingTitle(std::string_view line);

// Field `index` of a scene command's fields, without the blanks around it; empty past the last.
std::string_view FieldText(std::string_view line, const LineFields& fields, size_t index);
// The field read as a number, as the commands read it; nullopt when it is none.
std::optional<int32_t> FieldNumber(std::string_view line, const LineFields& fields, size_t index);
// The field's bytes without the blanks around it, as [begin, end) into the line.
std::pair<size_t, size_t> FieldSpan(std::string_view line, const LineFields& fields, size_t index);

}  // namespace pellomir
