/*
 * Implements the list's bounds check, its name=value lookups and the splitting of a text into
 * lines, all over the owned vector of lines. Strings checks the index for every indexed read, so
 * Names and ValueFromIndex throw for a bad index too. Values is IndexOfName followed by
 * ValueFromIndex.
 */
#include "platform/StringList.h"

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

void StringList::CheckIndex(int32_t index) const
{
    // The index is tested while still signed, so a negative one is caught before it is cast to
    // size_t.
    if (index < 0 || index >= Count()) throw Error(Format(messages::ListIndex, index));
}

const std::string& StringList::Strings(int32_t index) const
{
    CheckIndex(index);
    return lines_[static_cast<size_t>(index)];
}

// '=' (0x3D) is never the second byte of a double-byte character, so a plain search is exact.
std::string StringList::Names(int32_t index) const
{
    const std::string& line = Strings(index);
    // The split is at the first '=': "a=b=c" gives the name "a" and, in ValueFromIndex, the value
    // "b=c".
    const size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(0, at);
}

std::string StringList::ValueFromIndex(int32_t index) const
{
    const std::string& line = Strings(index);
    const size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

int32_t StringList::IndexOf(std::string_view text) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (SameTextCp932(lines_[i], text)) return static_cast<int32_t>(i);
    return -1;
}

int32_t StringList::IndexOfName(std::string_view name) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = lines_[i];
        const size_t at = line.find('=');
        // A line "=x" has an empty name, so it matches only an empty `name`.
        if (at != std::string_view::npos && SameTextCp932(line.substr(0, at), name)) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string StringList::Values(std::string_view name) const
{
    const int32_t index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

int32_t StringList::Add(std::string line)
{
    lines_.push_back(std::move(line));
    return Count() - 1;
}

void StringList::SetText(std::string_view text)
{
    lines_.clear();
    // With no NUL, find gives npos and substr(0, npos) keeps the whole text.
    text = text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR then LF is one line end: "a\r\n\nb" gives "a", "", "b". An end as the last byte
        // leaves start at the size, so the loop stops without an empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

}  // namespace pellomir
