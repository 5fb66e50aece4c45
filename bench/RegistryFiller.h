// Made-up keys of a Wine system.reg for the benchmarks: key sections as Wine writes them
// (path line, time option, values), program identifiers below Software\Classes and vendors below
// Software\Wow6432Node, and where such a block goes among the sections of a file Wine wrote, so
// the keys stay in the tree order Wine keeps.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir::bench {

inline uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text).substr(0, static_cast<size_t>(digits));
}

// One key section as Wine writes it: path line, time option, values.
inline void Section(std::string& out, const std::string& path, uint32_t& state)
{
    out += "[" + path + "] 1797461375\n#time=1dd8dafb9" + Hex(Next(state), 6) + "\n";
    switch (Next(state) % 4) {
    case 0:
        out += "@=\"Generated component " + Hex(Next(state), 6) + "\"\n";
        break;
    case 1:
        out += "@=\"C:\\\\windows\\\\system32\\\\gen" + Hex(Next(state), 4) + ".dll\"\n\"ThreadingModel\"=\"Both\"\n";
        break;
    case 2: {
        out += "\"Blob\"=hex:";
        const int bytes = 20 + static_cast<int>(Next(state) % 60);
        for (int i = 0; i < bytes; ++i) {
            out += Hex(Next(state) & 0xFF, 2);
            if (i + 1 < bytes) out += (i % 24 == 23) ? ",\\\n  " : ",";
        }
        out += "\n\"Version\"=dword:" + Hex(Next(state), 8) + "\n";
        break;
    }
    default:
        out += "\"\\x540d\\x524d\"=str(2):\"\\x30c6\\x30b9\\x30c8 " + Hex(Next(state), 4) + "\"\n";
        break;
    }
    out += "\n";
}

// A key's path from a section line, its names split and ASCII lowered: enough to order the
// made-up keys, which are ASCII, among Wine's.
inline std::vector<std::string> SortKey(std::string_view path)
{
    std::vector<std::string> names(1);
    for (size_t i = 0; i < path.size(); ++i) {
        if (path.substr(i, 2) == "\\\\") {
            names.emplace_back();
            ++i;
        } else {
            names.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
        }
    }
    return names;
}

// Where a block of keys starting with `path` goes among the sections of `wine`, which Wine wrote
// in tree order: before the first section that sorts after it.
inline size_t InsertionPoint(const std::string& wine, const std::string& path)
{
    const std::vector<std::string> key = SortKey(path);
    for (size_t line = wine.find("\n["); line != std::string::npos; line = wine.find("\n[", line + 1)) {
        const size_t end = wine.find(']', line);
        if (SortKey(std::string_view(wine).substr(line + 2, end - line - 2)) > key) return line + 1;
    }
    return wine.size();
}

// Made-up program identifiers below Software\Classes, and vendors below Software\Wow6432Node,
// with names that sort as they are made (zero-padded), each written with its subtree.
inline std::string ProgIds(size_t bytes, uint32_t& state)
{
    std::string out;
    for (uint32_t id = 0; out.size() < bytes; ++id) {
        const std::string key = "Software\\\\Classes\\\\Gen.Component" + Hex(id, 5);
        Section(out, key, state);
        Section(out, key + "\\\\CLSID", state);
        Section(out, key + "\\\\CurVer", state);
    }
    return out;
}

inline std::string Vendors(size_t bytes, uint32_t& state)
{
    std::string out;
    for (uint32_t vendor = 0; out.size() < bytes; ++vendor) {
        const std::string key = "Software\\\\Wow6432Node\\\\Vendor" + Hex(vendor, 5);
        for (uint32_t p = 0; p < 3; ++p) {
            const std::string product = key + "\\\\Product" + Hex(p, 2);
            Section(out, product, state);
            Section(out, product + "\\\\Settings", state);
            Section(out, product + "\\\\Settings\\\\\\x8a2d\\x5b9a", state);
        }
    }
    return out;
}

}  // namespace pellomir::bench
