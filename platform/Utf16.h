// Names as Windows keeps them: UTF-16 code units, compared through a per-code-unit lowercase.
// The registry sorts and matches key names this way, and the file system matches file names so;
// the rest of the program holds the same names as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellomir {

// The mapping table behind LowerCodeUnit, for units from U+0080 up.
char16_t LowerFromTable(char16_t unit);

// The Unicode simple lowercase of one code unit of the Basic Multilingual Plane ('Ｂ' U+FF22
// gives U+FF42, 'É' gives 'é'); surrogates and uncased units stay as they are.
inline char16_t LowerCodeUnit(char16_t unit)
{
    if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    return LowerFromTable(unit);
}

// Order of two names after lowering each code unit, unit by unit, a name that is a prefix of the
// other first: <0, 0 or >0.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b);
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b);

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing past U+10FFFF); nullopt for
// anything else, since such bytes name nothing a Windows name could hold.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// A lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
void AppendUtf8(std::string& out, char32_t codePoint);

// Equal after lowering, for UTF-8 names; malformed UTF-8 equals nothing.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pellomir
