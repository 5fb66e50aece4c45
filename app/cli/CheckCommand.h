// `pellomir check SCRIPT [--game-dir DIR] [--encoding sjis|utf8] [--strict]`: the script checker's
// findings for every line, drawing nothing, one line each in the form compilers use so editors'
// problem lists and quickfix read them:
//
//   SCRIPT:LINE:COLUMN: error: message
//   SCRIPT:LINE:COLUMN: warning: message
//
// COLUMN is 1-based, in bytes of the line as the file holds it (a byte-order mark not counted).
// A summary follows on stderr. Exit status: 0 without errors, 1 with errors (with --strict, with
// warnings too) or when the script cannot be checked, 2 for a usage error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptReader.h"

namespace pellomir {

struct CheckRequest {
    std::string script{};            // the script file
    std::string gameDir{};           // the game folder (Map/ and TEX/ inside)
    std::string executableFolder{};  // where an npcdef.txt may replace the built-in table
    ScriptEncoding encoding = ScriptEncoding::Detect;
};

struct CheckResult {
    int64_t lines = 0;
    int64_t errors = 0;
    int64_t warnings = 0;
    std::string encoding;  // "Shift-JIS", "UTF-8", or "ASCII" when no line told them apart
};

// Checks the script against the game, writing each finding to `out`. Raises Error when the script
// cannot be read or the game folder does not exist.
CheckResult RunCheck(const CheckRequest& request, std::ostream& out);

// "SCRIPT:LINE:COLUMN: warning: message": the file name and the message with their control
// characters shown as control pictures, a very long message (one quoting a long line) cut.
std::string FindingLine(const std::string& script, int64_t line, const ScriptFinding& finding);

// "41 lines, 1 error, 2 warnings (Shift-JIS)"
std::string CheckSummary(const CheckResult& result);

// The command itself.
int RunCheckCommand(int argc, char** argv);

}  // namespace pellomir
