#include "app/lsp/OpenScript.h"

#include <algorithm>

namespace pellomir {

std::string_view LineEndText(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf: return "\n";
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::Cr: return "\r";
    case LineEnd::None: break;
    }
    return {};
}

ProtocolLines SplitProtocolLines(std::string_view text)
{
    ProtocolLines split;
    size_t begin = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        split.lines.emplace_back(text.substr(begin, at - begin));
        if (text[at] == '\n') {
            split.ends.push_back(LineEnd::Lf);
        } else if (at + 1 < text.size() && text[at + 1] == '\n') {
            split.ends.push_back(LineEnd::CrLf);
            ++at;
        } else {
            split.ends.push_back(LineEnd::Cr);
        }
        begin = at + 1;
    }
    split.lines.emplace_back(text.substr(begin));
    split.ends.push_back(LineEnd::None);
    return split;
}

OpenScript::OpenScript(std::string uri, std::string path, ScriptEncoding encoding, int64_t version,
                       std::string_view text)
    : uri_(std::move(uri)), path_(std::move(path)), encoding_(encoding), version_(version)
{
    Replace(text);
}

std::string OpenScript::Text() const
{
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        text += LineEndText(ends_[i]);
    }
    return text;
}

LineSplice OpenScript::Replace(std::string_view text)
{
    const size_t removed = lines_.size();
    ProtocolLines split = SplitProtocolLines(text);
    lines_ = std::move(split.lines);
    ends_ = std::move(split.ends);
    return {0, removed, lines_.size()};
}

size_t OpenScript::OffsetOf(ClientPosition position, PositionEncoding encoding) const
{
    const auto line = static_cast<size_t>(std::clamp<int64_t>(position.line, 0, static_cast<int64_t>(lines_.size()) - 1));
    return OffsetOfUnits(lines_[line], position.character, encoding);
}

LineSplice OpenScript::Replace(ClientPosition start, ClientPosition end, std::string_view text,
                               PositionEncoding encoding)
{
    // A position past the last line is the document's end.
    const auto last = static_cast<int64_t>(lines_.size()) - 1;
    const auto clampPosition = [&](ClientPosition p) {
        if (p.line < 0) return ClientPosition{0, 0};
        if (p.line > last) return ClientPosition{last, INT64_MAX};
        return p;
    };
    start = clampPosition(start);
    end = clampPosition(end);
    if (end.line < start.line || (end.line == start.line && end.character < start.character)) end = start;
    size_t first = static_cast<size_t>(start.line);
    const size_t final = static_cast<size_t>(end.line);
    const size_t startOffset = OffsetOf(start, encoding);
    const size_t endOffset = std::max(final == first ? startOffset : 0, OffsetOf(end, encoding));

    // The lines are split again from the text they and the edit make, line ends included, so a
    // CR and a LF that meet at the edit's edges pair into one line end, and a pair the edit
    // parts ends two lines. A lone CR ending the line before can pair with a LF the edit starts
    // with: that line is split again too. What follows the last line's end is untouched, and a
    // line never starts with a LF, so nothing pairs across the far edge.
    std::string joined;
    if (first > 0 && ends_[first - 1] == LineEnd::Cr) --first;
    for (size_t i = first; i < static_cast<size_t>(start.line); ++i) {
        joined += lines_[i];
        joined += LineEndText(ends_[i]);
    }
    joined.append(lines_[static_cast<size_t>(start.line)], 0, startOffset);
    joined.append(text);
    joined.append(lines_[final], endOffset);
    joined += LineEndText(ends_[final]);
    ProtocolLines split = SplitProtocolLines(joined);
    if (ends_[final] != LineEnd::None) {
        // The empty piece after the final line end is the start of the line that follows, kept.
        split.lines.pop_back();
        split.ends.pop_back();
    }
    const size_t count = split.lines.size();
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(final) + 1;
    lines_.erase(lines_.begin() + from, lines_.begin() + to);
    lines_.insert(lines_.begin() + from, std::make_move_iterator(split.lines.begin()),
                  std::make_move_iterator(split.lines.end()));
    ends_.erase(ends_.begin() + from, ends_.begin() + to);
    ends_.insert(ends_.begin() + from, split.ends.begin(), split.ends.end());
    return {first, final - first + 1, count};
}

}  // namespace pellomir
