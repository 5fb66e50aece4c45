// The script checker's findings on one line of an open script, placed on the line as the client
// holds it: the line is checked in its script's encoding exactly as `pellomir check` checks that
// line of the file, and each finding becomes a range of the held UTF-8 line, from the finding's
// column to the end of the field it names (the command's fields end at its first three commas)
// or of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptReader.h"

namespace pellomir {

struct LineDiagnostic {
    FindingSeverity severity = FindingSeverity::Warning;
    size_t begin = 0;  // byte offsets into the held UTF-8 line
    size_t end = 0;
    std::string message;
};

// The bytes the checker reads for a held line: the line in `encoding`. A character Shift-JIS
// cannot hold makes a Shift-JIS line's check read it as UTF-8 (`checkedEncoding`), which is how
// `check` meets such a character: in a UTF-8 script, with its warning.
std::string CheckedBytes(std::string_view line, ScriptEncoding encoding, ScriptEncoding& checkedEncoding);

// The checker's verdict on line `index` (0-based) of a script in `encoding` (never Detect), with
// what it gives to draw.
LineCheck CheckHeldLine(ScriptChecker& checker, std::string_view line, size_t index, ScriptEncoding encoding);

// Line `index` (0-based, as the script's reader counts lines) of a script in `encoding` (never
// Detect), checked: the checker's findings, each over the character it names, the whole command
// when the command as a whole is at fault, else to the end of the field it starts in; and in a
// Shift-JIS script an error on each character Shift-JIS cannot hold, wherever it stands.
std::vector<LineDiagnostic> DiagnoseLine(ScriptChecker& checker, std::string_view line, size_t index,
                                         ScriptEncoding encoding);

// The fields of a held UTF-8 line as the commands read them: the line's kind, and where each of
// the (at most four) fields begins and ends, the blanks around the command left out; the last
// field runs to the command's end, commas and all.
struct LineFields {
    ScriptLineKind kind = ScriptLineKind::Other;
    std::vector<size_t> begin;
    std::vector<size_t> end;
    size_t commandBegin = 0;
    size_t commandEnd = 0;
};
LineFields FieldsOf(std::string_view line);

// The code point of one UTF-8 character.
uint32_t Utf8CodePoint(std::string_view character);

// Leaves out what only the game could find: a line's error when its command parses as written
// (nothing but the game refused it). For a server without a game folder.
void KeepSyntaxFindings(std::string_view line, std::vector<LineDiagnostic>& diagnostics);

// Where the field holding byte `at` of a UTF-8 `line` ends: the next of a command's first three
// commas, else the line's end without its trailing blanks (never before `at`).
size_t FieldEnd(std::string_view line, size_t at);

}  // namespace pellomir
