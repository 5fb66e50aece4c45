#include "app/lsp/LineDiagnostics.h"

#include <algorithm>

#include "app/lsp/Positions.h"
#include "app/scene/Commands.h"
#include "platform/Cp932.h"
#include "platform/Text.h"

namespace pellomir {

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
    std::erase_if(diagnostics, [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
}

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
    return std::max(end, at);
}

LineCheck CheckHeldLine(ScriptChecker& checker, std::string_view line, size_t index, ScriptEncoding encoding)
{
    ScriptEncoding checkedEncoding = encoding;
    const std::string bytes = CheckedBytes(line, encoding, checkedEncoding);
    return checker.CheckBytes(static_cast<int64_t>(index) + 1, bytes, checkedEncoding);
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
        diagnostic.begin = OffsetOfCheckedColumn(line, bytes, columns, finding.column);
        diagnostic.end = FieldEnd(line, diagnostic.begin);
        diagnostic.message = finding.message;
        diagnostics.push_back(std::move(diagnostic));
    }
    return diagnostics;
}

}  // namespace pellomir
