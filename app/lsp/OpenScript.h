// A script as the client holds it while it is open: its lines as UTF-8 (the protocol's text), each
// with the line end the client's text has after it, the version the client gave it, and the
// encoding its file is checked in. Changes come as the client sends them, the whole text or a
// range replaced; each says which lines it touched, so only those are checked again.
//
// The protocol ends a line at CR LF, LF or a lone CR, and so do the lines here; a script's reader
// ends lines at LF only, so a lone CR continues the line it reads (see ContinuesLine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/lsp/Positions.h"
#include "app/scene/ScriptReader.h"

namespace pellomir {

// A place in a document as the client names it, in the negotiated units.
struct ClientPosition {
    int64_t line = 0;
    int64_t character = 0;
};

// The lines a change replaced: from `first`, `removed` lines gave way to `inserted` lines.
struct LineSplice {
    size_t first = 0;
    size_t removed = 0;
    size_t inserted = 0;
};

// What ends a line: nothing (the last line), LF, CR LF or a lone CR.
enum class LineEnd : uint8_t { None, Lf, CrLf, Cr };

// A text's lines as the protocol counts them, with what ends each.
struct ProtocolLines {
    std::vector<std::string> lines;  // never empty: an empty text is one empty line
    std::vector<LineEnd> ends;       // one per line; the last is None
};
ProtocolLines SplitProtocolLines(std::string_view text);

class OpenScript {
public:
    OpenScript(std::string uri, std::string path, ScriptEncoding encoding, int64_t version, std::string_view text);

    const std::string& Uri() const { return uri_; }
    // The file behind the document; empty for a URI that is not a file.
    const std::string& Path() const { return path_; }
    // The encoding its lines are checked in: Shift-JIS, UTF-8 or UTF-16, never Detect.
    ScriptEncoding Encoding() const { return encoding_; }
    int64_t Version() const { return version_; }
    void SetVersion(int64_t version) { version_ = version; }
    // Whether the client's text differs from what it last opened or saved.
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    size_t LineCount() const { return lines_.size(); }
    const std::string& Line(size_t index) const { return lines_.at(index); }
    LineEnd End(size_t index) const { return ends_.at(index); }
    // Whether line `index` ends in a lone CR, which a script's reader reads as part of the line,
    // so that it and the next line are one line to `check`.
    bool ContinuesLine(size_t index) const { return ends_.at(index) == LineEnd::Cr; }
    // The whole text, line ends as the client has them.
    std::string Text() const;

    // The whole text anew.
    LineSplice Replace(std::string_view text);
    // The text between two positions (clamped into the document; `end` before `start` is taken
    // as `start`) replaced by `text`.
    LineSplice Replace(ClientPosition start, ClientPosition end, std::string_view text, PositionEncoding encoding);

    // The byte offset in line `line` (clamped) of a client's character position.
    size_t OffsetOf(ClientPosition position, PositionEncoding encoding) const;

private:
    std::string uri_;
    std::string path_;
    ScriptEncoding encoding_;
    int64_t version_;
    bool modified_ = false;
    std::vector<std::string> lines_;  // never empty: an empty text is one empty line
    std::vector<LineEnd> ends_;
};

// The bytes of a line end.
std::string_view LineEndText(LineEnd end);

}  // namespace pellomir
