/*
 * Splits paths into an extension and a folder part. The extension is searched for back from the
 * end; a Linux folder ends at the last '/'; a Windows folder is found by a forward scan that steps
 * over Shift-JIS double-byte characters.
 */
#include "platform/Path.h"

#include "platform/Text.h"

namespace pellomir {

std::string ExtractFileExt(std::string_view path)
{
    const size_t at = path.find_last_of("./\\:");
    // When a '/', '\' or ':' comes last, the file name itself has no dot, so "a.b/c" gives an
    // empty extension.
    if (at == std::string_view::npos || path[at] != '.') return {};
    return std::string(path.substr(at));
}

std::string ExtractFilePath(std::string_view path)
{
    const size_t at = path.find_last_of('/');
    if (at == std::string_view::npos) return {};
    return std::string(path.substr(0, at + 1));
}

std::string ExtractFilePathCp932(std::string_view windowsPath)
{
    size_t end = 0;  // one past the last separator
    for (size_t i = 0; i < windowsPath.size(); ++i) {
        const auto c = static_cast<uint8_t>(windowsPath[i]);
        // A lead byte skips its trail byte, so the 0x5C in 0x95 0x5C never ends the folder.
        if (IsCp932LeadByte(c))
            ++i;
        else if (c == '\\' || c == ':')
            end = i + 1;
    }
    return std::string(windowsPath.substr(0, end));
}

}  // namespace pellomir
