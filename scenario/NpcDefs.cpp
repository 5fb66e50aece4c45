/*
 * Provides the NPC definition table as text lines and splits a definition's value into fields.
 * LoadNpcDefs takes the first existing file among the executable's folder, the user's config
 * folder and /etc/pellomir. When none exists, or no folder is given, it falls back to the table
 * built into the program. SplitNpcFields reads comma- or blank-separated fields with double-quoted
 * fields and CP932 double-byte characters.
 */
#include "scenario/NpcDefs.h"

#include <cstdlib>

#include "platform/Directory.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/WinePrefix.h"

namespace pellomir {

// Defined in the source that the build generates from the shipped table.
extern const unsigned char kBuiltinNpcDef[];
extern const std::size_t kBuiltinNpcDefSize;

namespace {

// Every control byte and the space count as blanks; a NUL byte does not, so it stays part of a
// field.
bool IsBlank(char c)
{
    const auto b = static_cast<uint8_t>(c);
    return b >= 1 && b <= 32;
}

// A quoted field from `pos` (at its opening quote) to the next quote that is not doubled, which
// `pos` is left just after. Without a closing quote the field is the rest of the value.
std::string ReadQuotedField(std::string_view value, size_t& pos)
{
    std::string field;
    ++pos;
    while (pos < value.size()) {
        if (value[pos] != '"') {
            field += value[pos++];
        } else if (pos + 1 < value.size() && value[pos + 1] == '"') {
            field += '"';
            pos += 2;
        } else {
            ++pos;
            break;
        }
    }
    return field;
}

}  // namespace

StringList ReadTextLines(std::span<const uint8_t> bytes)
{
    StringList lines;
    lines.SetText({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    return lines;
}

StringList SplitNpcFields(std::string_view value)
{
    StringList fields;
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < value.size() && IsBlank(value[pos])) ++pos;
    };

    skipBlanks();
    while (pos < value.size()) {
        if (value[pos] == '"') {
            fields.Add(ReadQuotedField(value, pos));
        } else {
            const size_t start = pos;
            while (pos < value.size() && value[pos] != ',' && !IsBlank(value[pos]))
                pos += IsCp932LeadByte(static_cast<uint8_t>(value[pos])) && pos + 1 < value.size() ? 2 : 1;
            fields.Add(std::string(value.substr(start, pos - start)));
        }
        skipBlanks();
        // A comma right before another comma gives an empty field, so "a,,b" splits into a, "", b.
        // A comma that is the very last byte adds a final empty field, so "a,b," splits into a, b,
        // "". A comma followed only by blanks adds none.
        if (pos < value.size() && value[pos] == ',') {
            if (pos + 1 == value.size()) fields.Add(std::string());
            ++pos;
            skipBlanks();
        }
    }
    return fields;
}

StringList BuiltinNpcDefs()
{
    return ReadTextLines({kBuiltinNpcDef, kBuiltinNpcDefSize});
}

StringList ReadNpcDefsFile(const std::string& fileName)
{
    MemoryStream stream;
    ReadWholeFile(fileName, ShareRead, stream);
    return ReadTextLines(stream.Bytes());
}

std::vector<std::string> NpcDefsFiles(const std::string& executableFolder)
{
    std::vector<std::string> files = {executableFolder + NpcDefsFileName};
    std::string config;
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise ~/.config is used when a
    // home folder is known.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        config = home + (home.back() == '/' ? "" : "/") + ".config";
    }
    if (!config.empty()) files.push_back(config + (config.back() == '/' ? "" : "/") + "pellomir/" + NpcDefsFileName);
    files.push_back(std::string("/etc/pellomir/") + NpcDefsFileName);
    return files;
}

StringList LoadNpcDefsFrom(const std::vector<std::string>& files)
{
    // The first file that exists is read, and the later ones are never consulted, even if it
    // fails.
    for (const std::string& file : files)
        if (FileExists(file)) return ReadNpcDefsFile(file);
    return BuiltinNpcDefs();
}

StringList LoadNpcDefs(const std::string& folder)
{
    // An empty folder uses only the built-in table and looks at no file.
    return folder.empty() ? BuiltinNpcDefs() : LoadNpcDefsFrom(NpcDefsFiles(folder));
}

}  // namespace pellomir
