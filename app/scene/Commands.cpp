#include "app/scene/Commands.h"

#include <vector>

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"

namespace pellomir {

namespace {

// The first `count` characters of a UTF-8 text (a character never split).
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t end = 0;
    for (size_t n = 0; n < count && end < text.size(); ++n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Splits at the first `maxParts - 1` commas; the last part keeps any further commas.
std::vector<std::string> SplitFields(const std::string& text, size_t maxParts)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) break;
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::string MapNumberText(const std::string& mapItemText)
{
    return FirstCharacters(mapItemText, 4);
}

int32_t MapNumberOf(const std::string& mapItemText)
{
    return StrToInt(MapNumberText(mapItemText));
}

bool IsMapNumbered(const std::string& mapItemText, int32_t mapNumber)
{
    int32_t number = 0;
    return TryStrToInt(MapNumberText(mapItemText), number) && number == mapNumber;
}

std::string BackgroundCommand(int32_t mapNumber, int32_t viewX, int32_t viewY)
{
    return Format("bg,%d,%d,%d", mapNumber, viewX, viewY);
}

std::string DialogueCommandText(const std::string& memoText)
{
    const std::string text = ReplaceAll(memoText, "\r\n", "</n>");
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string DialogueCommand(int32_t charaNumber, int32_t imageNumber, const std::string& name,
                            const std::string& memoText)
{
    return Format("%d,%d,", charaNumber, imageNumber) + name + "," + DialogueCommandText(memoText);
}

BackgroundCommandArgs ParseBackgroundCommand(const std::string& command)
{
    const std::vector<std::string> parts = SplitFields(command, 5);
    if (parts.size() != 4 || parts[0] != "bg")
        throw Error("the background command must read bg,MAP,X,Y: " + command);
    return {StrToInt(parts[1]), StrToInt(parts[2]), StrToInt(parts[3])};
}

namespace {

// The TEXT field of a dialogue command as memo text.
std::string MemoTextOf(std::string text)
{
    // The exact inverse of the quoting: only a text with a space was put in quotes, so a text
    // without one keeps quotes of its own ("hi" stays "hi" and reads back byte for byte).
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"'
        && text.find(' ', 1) < text.size() - 1)
        text = text.substr(1, text.size() - 2);
    return ReplaceAll(text, "</n>", "\r\n");
}

}  // namespace

std::string DialogueTextShown(const std::string& memoText)
{
    return MemoTextOf(DialogueCommandText(memoText));
}

DialogueCommandArgs ParseDialogueCommand(const std::string& command)
{
    const std::vector<std::string> parts = SplitFields(command, 4);
    if (parts.size() != 4) throw Error("the dialogue command must read CHARA,IMAGE,NAME,TEXT: " + command);
    return {StrToInt(parts[0]), StrToInt(parts[1]), parts[2], MemoTextOf(parts[3])};
}

}  // namespace pellomir
