/*
 * Byte-level case folding and ordering, in which only ASCII letters fold, through the small
 * helpers in the unnamed namespace. The Shift-JIS variants take a lead byte together with the byte
 * after it and never fold that second byte. SameTextCp932 and FoldCp932 step over double-byte
 * characters in the same way. CompareText folds every byte, with no Shift-JIS stepping.
 */
#include "platform/Text.h"

#include <algorithm>

namespace pellomir {

namespace {

uint8_t FoldUpper(uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

uint8_t FoldLower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

uint8_t At(std::string_view text, size_t i)
{
    return static_cast<uint8_t>(text[i]);
}

}  // namespace

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool IsCp932LeadByte(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string LowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result) c = static_cast<char>(FoldLower(static_cast<uint8_t>(c)));
    return result;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUpper(At(a, i)) != FoldUpper(At(b, i))) return false;
    return true;
}

bool SameTextCp932(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const uint8_t ca = At(a, i);
        if (IsCp932LeadByte(ca)) {
            // The lead bytes match exactly, so both texts stay in step over the trail byte.
            if (ca != At(b, i)) return false;
            // A lead byte as the very last byte has no trail, so it is compared only as itself.
            if (i + 1 < a.size()) {
                ++i;
                if (At(a, i) != At(b, i)) return false;
            }
            continue;
        }
        if (FoldUpper(ca) != FoldUpper(At(b, i))) return false;
    }
    return true;
}

std::string FoldCp932(std::string_view text)
{
    std::string key(text);
    for (size_t i = 0; i < key.size(); ++i) {
        const uint8_t c = At(key, i);
        if (IsCp932LeadByte(c))
            ++i;  // the trail byte stays as it is
        else
            key[i] = static_cast<char>(FoldUpper(c));
    }
    return key;
}

int CompareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = FoldUpper(At(a, i));
        const int cb = FoldUpper(At(b, i));
        // Bytes are unsigned, so a byte of 0x80 and above sorts after ASCII. Example: for "_x"
        // against "Ax", 0x5F minus 0x41 is positive, so "_x" comes second.
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    // When one text is a prefix of the other, the shorter one sorts first: "ab" comes before
    // "abc".
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace pellomir
