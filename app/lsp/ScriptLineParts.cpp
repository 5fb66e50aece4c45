/*
 * Breaks one script line into kinds and byte spans for the language server's features.
 * KindOfHeldLine sorts a line into blank, heading, comment, background, dialogue, game command or
 * prose, in that order of checks. PartsOfLine then splits it: background and dialogue lines by
 * their fields, with the dialogue text further cut at each "</n>" marker, and game commands at
 * each comma. FieldSpan, FieldText and FieldNumber trim blanks from a field and give an empty or
 * absent result for a missing field instead of failing.
 */
#include "app/lsp/ScriptLineParts.h"

#include "app/lsp/FeatureSupport.h"
#include "platform/StrToInt.h"

namespace pellomir {

namespace {

constexpr std::string_view kLineBreak = "</n>";

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Another command of the game: a first field of ASCII letters followed by a comma ("wait,30"),
// or the letters alone ("fadeout").
bool IsGameCommand(std::string_view trimmed)
{
    // "wait,30" stops at index 4 on a comma and counts. "fadeout" reaches its end and counts.
    // "2,3" starts with no letter, and "wait 30" stops on a blank, so neither counts.
    size_t at = 0;
    while (at < trimmed.size() && IsAsciiLetter(trimmed[at])) ++at;
    return at > 0 && (at == trimmed.size() || trimmed[at] == ',');
}

// Blanks at both ends are trimmed, and a field that is empty or only blanks adds no part.
void AddSplit(std::vector<LinePart>& parts, std::string_view line, size_t begin, size_t end, LinePartKind kind)
{
    while (begin < end && IsScriptBlank(line[begin])) ++begin;
    while (end > begin && IsScriptBlank(line[end - 1])) --end;
    if (begin < end) parts.push_back({kind, begin, end});
}

}  // namespace

HeldLineKind KindOfHeldLine(std::string_view line)
{
    const std::string_view trimmed = TrimScriptBlanks(line);
    if (trimmed.empty()) return HeldLineKind::Blank;
    // Headings and comments as the outline tells them.
    if (HeadingOf(trimmed)) return HeldLineKind::Heading;
    if (IsComment(trimmed)) return HeldLineKind::Comment;
    switch (ClassifyScriptLine(trimmed)) {
    case ScriptLineKind::Background: return HeldLineKind::Background;
    case ScriptLineKind::Dialogue: return HeldLineKind::Dialogue;
    case ScriptLineKind::Other: break;
    }
    return IsGameCommand(trimmed) ? HeldLineKind::GameCommand : HeldLineKind::Prose;
}

std::string HeadingTitle(std::string_view line)
{
    return HeadingOf(line).value_or(std::string());
}

std::pair<size_t, size_t> FieldSpan(std::string_view line, const LineFields& fields, size_t index)
{
    // A missing field gives an empty span at the line's end, so FieldText gives an empty view
    // instead of reading out of range.
    if (index >= fields.begin.size()) return {line.size(), line.size()};
    size_t begin = fields.begin[index], end = fields.end[index];
    while (begin < end && IsScriptBlank(line[begin])) ++begin;
    while (end > begin && IsScriptBlank(line[end - 1])) --end;
    return {begin, end};
}

std::string_view FieldText(std::string_view line, const LineFields& fields, size_t index)
{
    const auto [begin, end] = FieldSpan(line, fields, index);
    return line.substr(begin, end - begin);
}

std::optional<int32_t> FieldNumber(std::string_view line, const LineFields& fields, size_t index)
{
    if (index >= fields.begin.size()) return std::nullopt;
    int32_t value = 0;
    if (!TryStrToInt(FieldText(line, fields, index), value)) return std::nullopt;
    return value;
}

std::vector<LinePart> PartsOfLine(std::string_view line)
{
    std::vector<LinePart> parts;
    const HeldLineKind kind = KindOfHeldLine(line);
    const auto whole = [&](LinePartKind partKind) { AddSplit(parts, line, 0, line.size(), partKind); };
    switch (kind) {
    case HeldLineKind::Blank:
    case HeldLineKind::Prose: return parts;
    case HeldLineKind::Heading: whole(LinePartKind::Heading); return parts;
    case HeldLineKind::Comment: whole(LinePartKind::Comment); return parts;
    case HeldLineKind::GameCommand: {
        size_t begin = 0;
        bool first = true;
        // The line's end is treated as one last comma, so the final field is added too. "wait, 30"
        // gives CommandName [0,4) and CommandArgument [6,8).
        for (size_t at = 0; at <= line.size(); ++at) {
            if (at < line.size() && line[at] != ',') continue;
            AddSplit(parts, line, begin, at, first ? LinePartKind::CommandName : LinePartKind::CommandArgument);
            first = false;
            begin = at + 1;
        }
        return parts;
    }
    case HeldLineKind::Background:
    case HeldLineKind::Dialogue: break;
    }
    const LineFields fields = FieldsOf(line);
    static constexpr LinePartKind background[] = {LinePartKind::Keyword, LinePartKind::Map, LinePartKind::Coordinate,
                                                  LinePartKind::Coordinate};
    static constexpr LinePartKind dialogue[] = {LinePartKind::Character, LinePartKind::Portrait, LinePartKind::Name,
                                                LinePartKind::Text};
    const LinePartKind* kinds = kind == HeldLineKind::Background ? background : dialogue;
    // Only the first four fields get kinds; any fields after them give no parts.
    for (size_t i = 0; i < fields.begin.size() && i < 4; ++i) {
        const auto [begin, end] = FieldSpan(line, fields, i);
        if (begin >= end) continue;
        if (kinds[i] != LinePartKind::Text) {
            parts.push_back({kinds[i], begin, end});
            continue;
        }
        // The text in runs between its line breaks.
        size_t run = begin;
        // The marker must end inside the field. Text "ab</n>cd" starting at byte 10 gives Text
        // [10,12), LineBreak [12,16) and Text [16,18).
        for (size_t at = line.find(kLineBreak, begin); at != std::string_view::npos && at + kLineBreak.size() <= end;
             at = line.find(kLineBreak, run)) {
            if (at > run) parts.push_back({LinePartKind::Text, run, at});
            parts.push_back({LinePartKind::LineBreak, at, at + kLineBreak.size()});
            run = at + kLineBreak.size();
        }
        if (run < end) parts.push_back({LinePartKind::Text, run, end});
    }
    return parts;
}

}  // namespace pellomir
