// The scripts the client holds open, each with what the checker found on its lines, and the
// snapshot of one that a feature reads for one request. The store checks only the lines an edit
// touched, as the script's reader reads them: a line the client's text ends in a lone CR reads
// on into the next (one checked line over several of the client's), so the findings are those
// `check` prints for the same text.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/OpenScript.h"
#include "app/lsp/Protocol.h"
#include "app/lsp/ServerGame.h"

namespace pellomir {

// A finding placed in the client's lines: from (beginLine, begin) to (endLine, end), byte offsets
// into the held UTF-8 lines.
struct PlacedDiagnostic {
    FindingSeverity severity = FindingSeverity::Warning;
    size_t beginLine = 0, begin = 0;
    size_t endLine = 0, end = 0;
    std::string message;
};

// What the checker found on one of the client's lines.
struct HeldLine {
    ScriptLineKind kind = ScriptLineKind::Other;  // of the checked line it starts
    // The findings of the checked line this line starts, in byte offsets of that line joined
    // with its lone CRs; empty on a line that continues another.
    std::vector<LineDiagnostic> diagnostics;
    size_t span = 1;  // the client's lines of the checked line it starts; 0 when it continues one
};

// One open script: its text and what was found on it.
struct Document {
    std::unique_ptr<OpenScript> script;
    std::vector<HeldLine> lines;
    size_t sceneLines = 0;  // background and dialogue lines
};

// One open script as a request sees it; valid for that request only.
class DocumentSnapshot {
public:
    DocumentSnapshot(const Document& document, PositionEncoding encoding) : document_(document), encoding_(encoding) {}

    const OpenScript& Script() const { return *document_.script; }
    const std::string& Uri() const { return document_.script->Uri(); }
    size_t LineCount() const { return document_.script->LineCount(); }
    const std::string& Line(size_t index) const { return document_.script->Line(index); }
    // The kind of the line (Other for a line that continues another after a lone CR).
    ScriptLineKind Kind(size_t index) const { return document_.lines.at(index).kind; }
    // The findings placed in the client's lines: of the line at `index`, or of all lines.
    std::vector<PlacedDiagnostic> DiagnosticsOf(size_t index) const;
    std::vector<PlacedDiagnostic> Diagnostics() const;
    // Whether the line's checked line has an error.
    bool HasError(size_t index) const;

    // Protocol values in the negotiated position encoding.
    PositionEncoding Encoding() const { return encoding_; }
    Json PositionJson(size_t line, size_t offset) const;
    Json RangeJson(size_t line, size_t begin, size_t end) const;
    Json RangeJson(const PlacedDiagnostic& diagnostic) const;
    // The protocol's Diagnostic of a finding (source "pellomir").
    Json DiagnosticJson(const PlacedDiagnostic& diagnostic) const;

    const Document& Held() const { return document_; }

private:
    const Document& document_;
    PositionEncoding encoding_;
};

class DocumentStore {
public:
    // The document at `uri`, or null.
    Document* Find(const std::string& uri);
    const Document* Find(const std::string& uri) const;
    // Opens (or opens anew) a document, checked whole.
    Document& Open(std::unique_ptr<OpenScript> script, ServerGame& game);
    // Closes it; false when it was not open.
    bool Close(const std::string& uri);
    // Checks the lines `splice` says an edit replaced, with whatever lines their reading joins.
    void Check(Document& document, LineSplice splice, ServerGame& game);
    // Checks every open document again (the game changed).
    void CheckAll(ServerGame& game);

    const std::map<std::string, Document>& All() const { return documents_; }

private:
    std::map<std::string, Document> documents_;
};

// The findings of a document as textDocument/publishDiagnostics carries them.
Json PublishedDiagnostics(const DocumentSnapshot& snapshot);

}  // namespace pellomir
