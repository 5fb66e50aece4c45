// The key tree of a Wine prefix's system.reg, the file in which Wine keeps HKEY_LOCAL_MACHINE:
// key names only, read once, then looked up and listed as a program under Wine sees them.
//
//   WINE REGISTRY Version 2            the first line; with any other, nothing is read
//   ;; All keys relative to ...        comments, blank lines
//   #arch=win64                        before the first key: win32 or win64 (none: win32)
//   [Software\\A\\\x30b2] 1797461375   a key: its escaped path from the root, a time stamp
//   #time=1dd8dafb91eca6e              the key's options (skipped)
//   "Name"=hex:00,01,\                 values (skipped); a value line that ends in '\'
//     02,03                            goes on in the next line
//
// Paths in a key line separate their names with '\' ("\\" in the file) and escape as C does
// (\n, \t, octal \ooo, \xHHHH with one to four hex digits for a UTF-16 code unit); other bytes
// are UTF-8. A key that has only subkeys gets no line of its own, so every leading part of a
// key line's path is a key too. Names compare without regard to case (the first spelling is
// kept) and are handed out as UTF-8. A line that cannot be read adds no key; nothing raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir {

class Stream;

class WineRegistry {
public:
    using KeyId = uint32_t;
    static constexpr KeyId Root = 0;  // HKEY_LOCAL_MACHINE itself

    // A Windows key name holds at most 255 UTF-16 code units and a key tree is at most 512
    // levels deep; the parts of a key line past either limit are not read.
    static constexpr size_t MaxNameLength = 255;
    static constexpr size_t MaxKeyDepth = 512;

    // The prefix's architecture from its "#arch=" line: a 64-bit prefix keeps what 32-bit
    // programs see of HKEY_LOCAL_MACHINE\SOFTWARE in Software\Wow6432Node.
    enum class Arch { Unknown, Win32, Win64 };

    // The empty registry: the root alone.
    WineRegistry();

    // A file that is missing, cannot be opened or does not start with the header gives the
    // empty registry, as does an "#arch=" line that names no known architecture (Wine refuses
    // such a file). The file is read in pieces, so memory follows the keys, not the file.
    //
    // With `keptKeys` (paths of ASCII names separated by '\', such as "Software\Vendor\App"),
    // only the key lines at, above or below one of them are read whole: of every other key line
    // only the names it shares with one of them are kept (its first name at least), without
    // decoding the rest. Find, Subkeys and Name then answer for those keys, their subkeys and
    // their parents as for the whole file; other keys may be missing. A file holding none of
    // them costs little more than reading it.
    static WineRegistry FromFile(const std::string& fileName, const std::vector<std::string>& keptKeys = {});
    static WineRegistry FromBytes(std::string_view bytes, const std::vector<std::string>& keptKeys = {});
    // The same from the rest of a stream, read `pieceSize` bytes at a time (more for a longer line).
    static WineRegistry FromStream(Stream& stream, size_t pieceSize = size_t{1} << 20,
                                   const std::vector<std::string>& keptKeys = {});

    Arch Architecture() const { return arch_; }

    // The key at `path` below `from`: UTF-8 names separated by '\' (empty names are skipped, so
    // "" is `from` itself), matched without regard to case. nullopt when there is none.
    std::optional<KeyId> Find(std::string_view path, KeyId from = Root) const;

    // The direct subkeys in the order RegEnumKeyEx gives them under Wine: by their names with
    // each UTF-16 code unit lowercased, unit by unit, a name that is a prefix of another first.
    std::vector<KeyId> Subkeys(KeyId key) const;

    // The key's own name in UTF-8; the root's is empty.
    std::string Name(KeyId key) const;

    size_t KeyCount() const { return nodes_.size(); }

private:
    class Parser;
    class KeyFilter;

    static constexpr uint32_t None = UINT32_MAX;

    // A key with few subkeys finds them along its list. One with more gets an index of them:
    // while they come in increasing order of name, as Wine writes them, a list in that order
    // (searched by halves, added to at its end); once one comes out of order, a hash table.
    static constexpr uint32_t ListedSubkeys = 8;

    struct Node {
        uint32_t firstChild;  // the subkeys, the last added first
        uint32_t nextSibling;
        uint32_t childCount;
        uint32_t index;       // in indexes_; None while the list is short
        uint32_t nameStart;   // in names_
        uint32_t nameLength;
    };

    // A place of open addressing over the lowered names: the hash beside the key spares reading
    // the nodes probed past.
    struct Slot {
        uint32_t hash;
        KeyId key;  // Root (never a subkey) marks a free place
    };

    struct ChildIndex {
        std::vector<KeyId> ordered;  // every subkey, while they came in order
        std::vector<Slot> table;     // after that: a power of two of places, at most half taken
    };

    std::u16string_view NameUnits(KeyId key) const
    {
        return std::u16string_view(names_).substr(nodes_[key].nameStart, nodes_[key].nameLength);
    }
    uint32_t Hash(std::u16string_view name) const;
    std::optional<KeyId> FindChild(KeyId parent, std::u16string_view name) const;
    // The child of that name, added when missing; nullopt when the tree can hold no more.
    std::optional<KeyId> Child(KeyId parent, std::u16string_view name);
    // Enters a new subkey in its parent's index (`inOrder`: after every subkey so far), making
    // the index or remaking it as a larger table when needed.
    void Index(KeyId parent, KeyId child, bool inOrder);
    void Put(std::vector<Slot>& table, KeyId key) const;
    void Reserve(uint64_t fileBytes);

    Arch arch_ = Arch::Unknown;
    uint64_t seed_;  // of the hashes, new in every run: no file can be written to make them collide
    std::vector<Node> nodes_;
    std::u16string names_;  // every key's name, one after the other
    std::vector<ChildIndex> indexes_;
};

}  // namespace pellomir
