#include "app/lsp/OpenScript.h"

#include <algorithm>

namespace pellomir {

std::vector<std::string> SplitProtocolLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        lines.emplace_back(text.substr(begin, at - begin));
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        begin = at + 1;
    }
    lines.emplace_back(text.substr(begin));
    return lines;
}

OpenScript::OpenScript(std::string uri, std::string path, ScriptEncoding encoding, int64_t version,
                       std::string_view text)
    : uri_(std::move(uri)), path_(std::move(path)), encoding_(encoding), version_(version),
      lines_(SplitProtocolLines(text))
{
}

LineSplice OpenScript::Replace(std::string_view text)
{
    const size_t removed = lines_.size();
    lines_ = SplitProtocolLines(text);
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
    const auto first = static_cast<size_t>(start.line), final = static_cast<size_t>(end.line);
    const size_t startOffset = OffsetOf(start, encoding);
    const size_t endOffset = std::max(final == first ? startOffset : 0, OffsetOf(end, encoding));

    std::string joined = lines_[first].substr(0, startOffset);
    joined.append(text);
    joined.append(lines_[final], endOffset);
    std::vector<std::string> inserted = SplitProtocolLines(joined);
    const size_t count = inserted.size();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.begin() + static_cast<std::ptrdiff_t>(final) + 1);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
    return {first, final - first + 1, count};
}

}  // namespace pellomir
