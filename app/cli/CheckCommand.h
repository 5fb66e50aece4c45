// `pellomir check SCRIPT [--game-dir DIR] [--encoding sjis|utf8] [--column-unit byte|char] [--strict]`:
// the script checker's findings for every line, drawing nothing, one line each in the form
// compilers use so editors' problem lists and quickfix read them:
//
//   SCRIPT:LINE:COLUMN: error: message
//   SCRIPT:LINE:COLUMN: warning: message
//
// COLUMN is 1-based, in bytes of the line as UTF-8 (a byte-order mark not counted), as editors
// that hold the text as UTF-8 count their byte columns, whatever the script's encoding; or in
// characters. Besides the lines' findings, a script without any scene command is an error (the
// storyboard refuses it too), and lines that end in CR alone, read as one, are a warning. A
// summary follows on stderr. Exit status: 0 without errors, 1 with errors (with --strict, with
// warnings too) or when the script cannot be checked, 2 for a usage error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptReader.h"

namespace pellomir {

// What an editor counts a column in.
enum class ColumnUnit {
    Utf8Byte,   // bytes of the line as UTF-8 (vim, Neovim, compilers' byte columns)
    Character,  // Unicode characters
};

struct CheckRequest {
    std::string script{};            // the script file
    std::string gameDir{};           // the game folder (Map/ and TEX/ inside)
    std::string executableFolder{};  // where an npcdef.txt may replace the built-in table
    ScriptEncoding encoding = ScriptEncoding::Detect;
    ColumnUnit columnUnit = ColumnUnit::Utf8Byte;
};

struct CheckResult {
    int64_t lines = 0;
    int64_t errors = 0;
    int64_t warnings = 0;
    std::string encoding;  // "Shift-JIS", "UTF-8", or "ASCII" when no line told them apart
};

// Checks the script against the game, writing each finding to `out`. Raises Error when the script
// cannot be read or the game folder does not exist, and OutputFailed when `out` cannot take a line.
CheckResult RunCheck(const CheckRequest& request, std::ostream& out);

// The column an editor shows for the checker's `byteColumn` (1-based, in bytes of `bytes`, the line
// as the reader gave it in `encoding`): the bytes before it turned into UTF-8, counted in `unit`.
// A column past the line's end stays as far past it.
int64_t EditorColumn(std::string_view bytes, int64_t byteColumn, ScriptEncoding encoding, ColumnUnit unit);

// "SCRIPT:LINE:COLUMN: warning: message", COLUMN as given: the file name and the message with
// their control characters shown as control pictures, a very long message (one quoting a long line) cut.
std::string FindingLine(const std::string& script, int64_t line, int64_t column, const ScriptFinding& finding);

// "41 lines, 1 error, 2 warnings (Shift-JIS)"
std::string CheckSummary(const CheckResult& result);

// The command itself.
int RunCheckCommand(int argc, char** argv);

}  // namespace pellomir
