#include "app/lsp/DocumentStore.h"

#include <algorithm>

#include "platform/Text.h"

namespace pellomir {

namespace {

// A byte offset of a checked line (the client's lines joined by their lone CRs) as a place in the
// client's lines, from line `head` on.
std::pair<size_t, size_t> Place(const OpenScript& script, size_t head, size_t span, size_t offset)
{
    size_t line = head;
    while (line + 1 < head + span && offset > script.Line(line).size()) {
        offset -= script.Line(line).size() + 1;
        ++line;
    }
    return {line, std::min(offset, script.Line(line).size())};
}

void PlaceAll(const Document& document, size_t head, std::vector<PlacedDiagnostic>& placed)
{
    const HeldLine& held = document.lines[head];
    for (const LineDiagnostic& d : held.diagnostics) {
        const auto [beginLine, begin] = Place(*document.script, head, held.span, d.begin);
        const auto [endLine, end] = Place(*document.script, head, held.span, d.end);
        placed.push_back({d.severity, beginLine, begin, endLine, end, d.message});
    }
}

}  // namespace

std::vector<PlacedDiagnostic> DocumentSnapshot::DiagnosticsOf(size_t index) const
{
    std::vector<PlacedDiagnostic> placed;
    if (index >= document_.lines.size()) return placed;
    size_t head = index;
    while (head > 0 && document_.lines[head].span == 0) --head;
    PlaceAll(document_, head, placed);
    return placed;
}

std::vector<PlacedDiagnostic> DocumentSnapshot::Diagnostics() const
{
    std::vector<PlacedDiagnostic> placed;
    for (size_t i = 0; i < document_.lines.size(); ++i)
        if (!document_.lines[i].diagnostics.empty()) PlaceAll(document_, i, placed);
    return placed;
}

bool DocumentSnapshot::HasError(size_t index) const
{
    if (index >= document_.lines.size()) return false;
    size_t head = index;
    while (head > 0 && document_.lines[head].span == 0) --head;
    const auto& found = document_.lines[head].diagnostics;
    return std::any_of(found.begin(), found.end(), [](const LineDiagnostic& d) { return d.severity == FindingSeverity::Error; });
}

Json DocumentSnapshot::PositionJson(size_t line, size_t offset) const
{
    return {{"line", line}, {"character", UnitsBefore(Line(line), offset, encoding_)}};
}

Json DocumentSnapshot::RangeJson(size_t line, size_t begin, size_t end) const
{
    return {{"start", PositionJson(line, begin)}, {"end", PositionJson(line, end)}};
}

Json DocumentSnapshot::RangeJson(const PlacedDiagnostic& diagnostic) const
{
    return {{"start", PositionJson(diagnostic.beginLine, diagnostic.begin)},
            {"end", PositionJson(diagnostic.endLine, diagnostic.end)}};
}

Json DocumentSnapshot::DiagnosticJson(const PlacedDiagnostic& diagnostic) const
{
    return {{"range", RangeJson(diagnostic)},
            {"severity", diagnostic.severity == FindingSeverity::Error ? 1 : 2},
            {"source", "pellomir"},
            {"message", diagnostic.message}};
}

Document* DocumentStore::Find(const std::string& uri)
{
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

const Document* DocumentStore::Find(const std::string& uri) const
{
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

Document& DocumentStore::Open(std::unique_ptr<OpenScript> script, ServerGame& game)
{
    const std::string uri = script->Uri();
    Document document;
    document.script = std::move(script);
    const size_t count = document.script->LineCount();
    Document& held = documents_.insert_or_assign(uri, std::move(document)).first->second;
    Check(held, {0, 0, count}, game);
    return held;
}

bool DocumentStore::Close(const std::string& uri)
{
    return documents_.erase(uri) > 0;
}

void DocumentStore::CheckAll(ServerGame& game)
{
    for (auto& [uri, document] : documents_) Check(document, {0, document.lines.size(), document.script->LineCount()}, game);
}

void DocumentStore::Check(Document& document, LineSplice splice, ServerGame& game)
{
    const OpenScript& script = *document.script;
    auto& lines = document.lines;
    splice.first = std::min(splice.first, lines.size());
    splice.removed = std::min(splice.removed, lines.size() - splice.first);
    const auto at = [](size_t index) { return static_cast<std::ptrdiff_t>(index); };
    for (size_t i = splice.first; i < splice.first + splice.removed; ++i) document.sceneLines -= lines[i].kind != ScriptLineKind::Other;
    lines.erase(lines.begin() + at(splice.first), lines.begin() + at(splice.first + splice.removed));
    lines.insert(lines.begin() + at(splice.first), splice.inserted, HeldLine{});
    const size_t count = lines.size();  // the script's line count again
    if (count == 0) return;

    // The checked lines the edit touched, whole: back to the start of the one it begins in, on
    // past every line a lone CR joins, and past lines that continued one before and now start
    // their own.
    size_t begin = std::min(splice.first, count - 1);
    while (begin > 0 && script.ContinuesLine(begin - 1)) --begin;
    size_t end = std::min(count, std::max(splice.first + splice.inserted, begin + 1));
    while (end < count && (script.ContinuesLine(end - 1) || lines[end].span == 0)) ++end;

    ScriptChecker& checker = game.Checker();
    for (size_t i = begin; i < end; ++i) {
        document.sceneLines -= lines[i].kind != ScriptLineKind::Other;
        lines[i] = HeldLine{};
    }
    for (size_t head = begin; head < end;) {
        std::string joined = script.Line(head);
        size_t span = 1;
        while (head + span < count && script.ContinuesLine(head + span - 1)) {
            joined += '\r';
            joined += script.Line(head + span);
            ++span;
        }
        HeldLine& held = lines[head];
        held.span = span;
        held.kind = ClassifyScriptLine(TrimScriptBlanks(joined));
        // The line's number matters to the checker only as the first line's (the CR warning).
        held.diagnostics = DiagnoseLine(checker, joined, head, script.Encoding());
        if (!game.HasGame()) KeepSyntaxFindings(joined, held.diagnostics);
        document.sceneLines += held.kind != ScriptLineKind::Other;
        for (size_t i = 1; i < span; ++i) lines[head + i].span = 0;
        head += span;
    }
}

Json PublishedDiagnostics(const DocumentSnapshot& snapshot)
{
    const Document& document = snapshot.Held();
    const OpenScript& script = snapshot.Script();
    Json diagnostics = Json::array();
    // A script without a scene command, once it holds anything: what `check` says of it.
    if (document.sceneLines == 0) {
        size_t nonBlank = 0;
        for (size_t i = 0; i < script.LineCount(); ++i) nonBlank += !TrimScriptBlanks(script.Line(i)).empty();
        if (nonBlank > 0) {
            // Worded as `check` words it; a script of ASCII text alone tells no encoding.
            bool ascii = true;
            for (size_t i = 0; i < script.LineCount() && ascii; ++i) ascii = IsAscii(script.Line(i));
            const ScriptEncoding told = ascii ? ScriptEncoding::Detect : script.Encoding();
            // The lines as the reader counts them: lone CRs join lines, and the protocol counts
            // an empty line after a final line end that the reader does not.
            size_t lines = 0;
            for (const HeldLine& held : document.lines) lines += held.span > 0;
            if (lines > 1 && script.Line(script.LineCount() - 1).empty()) --lines;
            diagnostics.push_back({{"range", snapshot.RangeJson(0, 0, script.Line(0).size())},
                                   {"severity", 1},
                                   {"source", "pellomir"},
                                   {"message", "the script " + NoSceneCommand(static_cast<int64_t>(lines), told)}});
        }
    }
    for (const PlacedDiagnostic& d : snapshot.Diagnostics()) diagnostics.push_back(snapshot.DiagnosticJson(d));
    return diagnostics;
}

}  // namespace pellomir
