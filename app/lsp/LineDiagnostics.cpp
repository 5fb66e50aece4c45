/*
 * Turns the checker's findings on one held UTF-8 line into byte ranges of that line. DiagnoseLine
 * first gets the bytes the checker reads through CheckedBytes and checks them under the line's
 * 1-based number. It maps each finding's column back to an offset in the held line and widens a
 * finding without a length to the end of its field with FieldEnd. In a Shift-JIS script,
 * AddUnsavable then puts an error on each character the encoding cannot hold, ahead of the
 * checker's findings. FieldsOf splits a line into its command fields, and KeepSyntaxFindings drops
 * errors once the command parses.
 */
#include "app/lsp/LineDiagnostics.h"

#include <algorithm>

#include "app/lsp/Positions.h"
#include "app/scene/Commands.h"
#include "platform/Cp932.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

namespace {
constexpr const char* kUnsavable = "the script is Shift-JIS, which cannot hold %s: the file cannot be saved with it";
}  // namespace

// Lines in a script that is not Shift-JIS, and ASCII lines, pass unchanged. A Shift-JIS line with
// any character outside CP932 also passes unchanged but is reported as UTF-8, so only a line that
// converts whole is converted.
std::string CheckedBytes(std::string_view line, ScriptEncoding encoding, ScriptEncoding& checkedEncoding)
{
    checkedEncoding = encoding;
    if (encoding != ScriptEncoding::ShiftJis || IsAscii(line)) return std::string(line);
    if (!FirstCharacterOutsideCp932(line).empty()) {
        checkedEncoding = ScriptEncoding::Utf8;
        return std::string(line);
    }
    return Utf8ToCp932(line);
}

// The loop stops once four fields have begun, so commas after the third stay inside the last
// field. Each comma adds one entry to begin and one to end, and the final push closes the last
// field, so both vectors have equal sizes. Example: "a,b" gives begin {0,2} and end {1,3}.
LineFields FieldsOf(std::string_view line)
{
    LineFields fields;
    size_t begin = 0, end = line.size();
    while (begin < end && IsScriptBlank(line[begin])) ++begin;
    while (end > begin && IsScriptBlank(line[end - 1])) --end;
    fields.commandBegin = begin;
    fields.commandEnd = end;
    fields.kind = ClassifyScriptLine(line.substr(begin, end - begin));
    fields.begin.push_back(begin);
    for (size_t at = begin; at < end && fields.begin.size() < 4; ++at) {
        if (line[at] != ',') continue;
        fields.end.push_back(at);
        fields.begin.push_back(at + 1);
    }
    fields.end.push_back(end);
    return fields;
}

void KeepSyntaxFindings(std::string_view line, std::vector<LineDiagnostic>& diagnostics)
{
    const LineFields fields = FieldsOf(line);
    // Lines that are not commands, lines holding a NUL and over-long lines keep all their
    // findings, since a parse says nothing about them.
    if (fields.kind == ScriptLineKind::Other || line.find('\0') != std::string_view::npos
        || line.size() >= kMaxScriptLineBytes)
        return;
    const std::string command(line.substr(fields.commandBegin, fields.commandEnd - fields.commandBegin));
    try {
        if (fields.kind == ScriptLineKind::Background) ParseBackgroundCommand(command);
        else ParseDialogueCommand(command);
    } catch (const std::exception&) {
        return;
    }
    // The command parsed, so any error left came from the game's data rather than the syntax;
    // warnings stay.
    std::erase_if(diagnostics, [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
}

// Only a line classified as a command has fields; any other line ends at its last non-blank byte.
// Example: for a command line "a,b,c" with at=2, the comma at 1 lies before at, so the field ends
// at the comma at 3.
size_t FieldEnd(std::string_view line, size_t at)
{
    size_t end = line.size();
    while (end > 0 && IsScriptBlank(line[end - 1])) --end;
    const std::string_view command = TrimScriptBlanks(line);
    if (ClassifyScriptLine(command) != ScriptLineKind::Other) {
        size_t commas = 0;
        for (size_t i = 0; i < end && commas < 3; ++i) {
            if (line[i] != ',') continue;
            ++commas;
            if (i >= at) return i;
        }
    }
    // std::max keeps the result from falling before at, as when at lies in trailing blanks.
    return std::max(end, at);
}

// index counts from 0 while the checker numbers lines from 1.
LineCheck CheckHeldLine(ScriptChecker& checker, std::string_view line, size_t index, ScriptEncoding encoding)
{
    ScriptEncoding checkedEncoding = encoding;
    const std::string bytes = CheckedBytes(line, encoding, checkedEncoding);
    return checker.CheckBytes(static_cast<int64_t>(index) + 1, bytes, checkedEncoding);
}

namespace {

// Each character of a held line that Shift-JIS cannot hold: in a Shift-JIS script the editor's
// save fails on it wherever it stands, so it is an error wherever it stands.
void AddUnsavable(std::string_view line, std::vector<LineDiagnostic>& diagnostics)
{
    // A line with nothing outside CP932 returns before the per-character scan.
    if (IsAscii(line) || FirstCharacterOutsideCp932(line).empty()) return;
    std::vector<LineDiagnostic> found;
    for (size_t at = 0; at < line.size();) {
        const size_t length = Utf8CharacterLength(line, at);
        const std::string_view character = line.substr(at, length);
        // Only multi-byte characters are tested, each on its own bytes.
        if (length > 1 && !FirstCharacterOutsideCp932(character).empty()) {
            const uint32_t code = Utf8CodePoint(character);
            // Control characters, U+200B to U+200F and U+FEFF are shown by code point alone, since
            // quoting them shows nothing.
            const bool visible = code >= 0x20 && !(code >= 0x200B && code <= 0x200F) && code != 0xFEFF;
            const std::string shown = visible ? Format("“%s” (U+%04X)", std::string(character).c_str(), code)
                                              : Format("U+%04X", code);
            found.push_back({FindingSeverity::Error, at, at + length,
                             Format(kUnsavable, shown.c_str())});
            // The checker's warning on the same character says less.
            std::erase_if(diagnostics, [&](const LineDiagnostic& d) {
                // A warning is matched by its start offset alone.
                return d.severity == FindingSeverity::Warning && d.begin == at;
            });
        }
        at += length;
    }
    // The error first, as the checker orders a line's findings.
    diagnostics.insert(diagnostics.begin(), found.begin(), found.end());
}

}  // namespace

// Masks the lead byte's payload bits by length and appends six bits from each following byte.
// Example: "é" is C3 A9, so (0x03 << 6) | 0x29 = 0xE9. Any other length gives U+FFFD.
uint32_t Utf8CodePoint(std::string_view character)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(character[i])); };
    switch (character.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return 0xFFFD;
    }
}

std::vector<LineDiagnostic> DiagnoseLine(ScriptChecker& checker, std::string_view line, size_t index,
                                         ScriptEncoding encoding)
{
    ScriptEncoding checkedEncoding = encoding;
    const std::string bytes = CheckedBytes(line, encoding, checkedEncoding);
    const LineCheck check = checker.CheckBytes(static_cast<int64_t>(index) + 1, bytes, checkedEncoding);
    std::vector<LineDiagnostic> diagnostics;
    diagnostics.reserve(check.findings.size());
    // A UTF-16 line reaches the checker as UTF-8, so its columns count UTF-8 bytes.
    const ScriptEncoding columns = IsUtf16(checkedEncoding) ? ScriptEncoding::Utf8 : checkedEncoding;
    for (const ScriptFinding& finding : check.findings) {
        LineDiagnostic diagnostic;
        diagnostic.severity = finding.severity;
        // The checker's columns count the checked bytes, so they are mapped back to offsets in the
        // held UTF-8 line.
        diagnostic.begin = OffsetOfCheckedColumn(line, bytes, columns, finding.column);
        // A finding with a length covers those columns and never ends before it begins; one with
        // length zero runs to the end of its field.
        diagnostic.end = finding.length > 0
            ? std::max(diagnostic.begin, OffsetOfCheckedColumn(line, bytes, columns, finding.column + finding.length))
            : FieldEnd(line, diagnostic.begin);
        diagnostic.message = finding.message;
        diagnostics.push_back(std::move(diagnostic));
    }
    // This tests the asked encoding, not checkedEncoding, so a Shift-JIS line that was checked as
    // UTF-8 still gets its unsavable errors.
    if (encoding == ScriptEncoding::ShiftJis) AddUnsavable(line, diagnostics);
    return diagnostics;
}

}  // namespace pellomir
