#include "platform/WineRegistry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/Error.h"
#include "platform/Stream.h"
#include "platform/Utf16.h"

namespace pellomir {

namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

// isspace() in the C locale, which is what Wine skips around its lines.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimRight(std::string_view line)
{
    size_t end = line.size();
    while (end > 0 && IsSpace(line[end - 1])) --end;
    return line.substr(0, end);
}

std::string_view TrimLeft(std::string_view line)
{
    size_t start = 0;
    while (start < line.size() && IsSpace(line[start])) ++start;
    return line.substr(start);
}

// A value line: its name in quotes, or '@' for the default value.
bool StartsValue(std::string_view line)
{
    const std::string_view text = TrimLeft(line);
    return !text.empty() && (text[0] == '"' || text[0] == '@');
}

// Binary values are written as hex bytes over several lines, each but the last ending in '\'.
bool EndsWithBackslash(std::string_view line)
{
    const std::string_view text = TrimRight(line);
    return !text.empty() && text.back() == '\\';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// Length of the common start of two byte strings, eight bytes at a time.
size_t CommonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Eight bytes at a time: one machine word of the text, its first byte lowest.
uint64_t Word(std::string_view text, size_t at)
{
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word;
}

constexpr uint64_t Ones = 0x0101010101010101u;
constexpr uint64_t Highs = 0x8080808080808080u;

// The top bit of each byte of `word` that equals `byte`. Exact up to the first such byte; later
// bytes may be marked by a borrow, but only the first mark is ever used.
uint64_t Marks(uint64_t word, char byte)
{
    const uint64_t v = word ^ (Ones * static_cast<uint8_t>(byte));
    return (v - Ones) & ~v & Highs;
}

// Index of the first byte at or after `from` that `marks` finds (a function of one word giving
// the marks of its bytes, as Marks does), or text.size().
template <typename MarksOf>
size_t FindFirst(std::string_view text, size_t from, MarksOf marksOf)
{
    size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= text.size(); i += 8)
            if (const uint64_t marks = marksOf(Word(text, i)))
                return i + static_cast<size_t>(std::countr_zero(marks)) / 8;
    }
    for (; i < text.size(); ++i) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 1);
        if (marksOf(word) & 0x80) return i;
    }
    return text.size();
}

}  // namespace

// Which key lines are read whole when only some keys are wanted. Compares a key line's escaped
// path name by name with the kept keys' names, lowered; a name written with an escape or a
// byte outside ASCII, or a path with an empty name, is left to the whole reading, which alone
// knows what it means, so the filter never decides differently from it.
class WineRegistry::KeyFilter {
public:
    explicit KeyFilter(const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys) {
            std::vector<std::string> names(1);
            for (const char c : key) {
                if (c == '\\') {
                    if (!names.back().empty()) names.emplace_back();
                } else {
                    names.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
                }
            }
            if (names.back().empty()) names.pop_back();
            if (!names.empty()) keys_.push_back(std::move(names));
        }
    }

    bool Empty() const { return keys_.empty(); }

    // npos when the key line's path must be read whole; else how many of its bytes hold the
    // names to keep (the ones shared with a kept key, its first name at least).
    size_t KeptLength(std::string_view path) const
    {
        size_t best = 0;        // names in common with the best kept key
        size_t bestBytes = 0;   // the bytes they take
        size_t firstBytes = 0;  // the bytes of the first name
        for (const std::vector<std::string>& key : keys_) {
            size_t i = 0, names = 0;
            for (;;) {
                // One name of the path against the key's name `names`.
                const size_t start = i;
                while (i < path.size() && path[i] != '\\') {
                    if (static_cast<uint8_t>(path[i]) >= 0x80) return std::string_view::npos;
                    ++i;
                }
                if (i == start) return std::string_view::npos;  // an empty name
                if (i < path.size() && (i + 1 >= path.size() || path[i + 1] != '\\' || i + 2 >= path.size()
                                        || path[i + 2] == '\\'))
                    return std::string_view::npos;  // an escape, or not one separator between names
                if (names == 0) firstBytes = i;
                if (names == key.size()) return std::string_view::npos;  // below the kept key
                if (!SameLowered(path.substr(start, i - start), key[names])) break;
                ++names;
                if (i == path.size()) return std::string_view::npos;  // the kept key or a parent of it
                i += 2;
                if (names > best) best = names, bestBytes = i - 2;
            }
        }
        return best > 0 ? bestBytes : firstBytes;
    }

private:
    static bool SameLowered(std::string_view name, std::string_view lowered)
    {
        if (name.size() != lowered.size()) return false;
        for (size_t k = 0; k < name.size(); ++k) {
            const char c = name[k];
            if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != lowered[k]) return false;
        }
        return true;
    }

    std::vector<std::vector<std::string>> keys_;
};

// Reads the lines of system.reg piece by piece. Only key lines matter, so between them it jumps
// from one '[' to the next instead of walking every line; whether a '[' line is a key line or
// the continuation of a value is settled by looking back over the lines that end in '\'.
class WineRegistry::Parser {
public:
    Parser(WineRegistry& registry, const KeyFilter& filter) : registry_(registry), filter_(filter) {}

    // Parses `text`, which starts at a line start and ends with a whole line ('\n' included),
    // or, for the last piece of the file, wherever the file ends.
    void Lines(std::string_view text, bool last)
    {
        text_ = text;
        memoPos_ = 0;
        memoContinues_ = nextContinues_;
        size_t pos = 0;
        if (phase_ == Phase::Header) pos = HeaderLine();
        if (phase_ == Phase::Options) pos = OptionLines(pos);
        if (phase_ == Phase::Keys) KeyLines(pos);
        if (!last && phase_ != Phase::Stopped && !text.empty()) nextContinues_ = ContinuesAt(text.size());
    }

    // The file is not one Wine would load: nothing more is read, and nothing was kept.
    bool Stopped() const { return phase_ == Phase::Stopped; }

private:
    enum class Phase { Header, Options, Keys, Stopped };

    size_t LineEnd(size_t pos) const { return std::min(text_.find('\n', pos), text_.size()); }

    size_t HeaderLine()
    {
        const size_t end = LineEnd(0);
        phase_ = TrimRight(text_.substr(0, end)) == Header ? Phase::Options : Phase::Stopped;
        memoPos_ = std::min(end + 1, text_.size());
        memoContinues_ = false;
        return memoPos_;
    }

    // The lines before the first key, one by one: the global options live here.
    size_t OptionLines(size_t pos)
    {
        while (pos < text_.size()) {
            const size_t end = LineEnd(pos);
            const std::string_view line = text_.substr(pos, end - pos);
            const bool continues = ContinuesAt(pos);
            const std::string_view text = TrimRight(TrimLeft(line));
            if (!continues && !text.empty() && text[0] == '[') {
                phase_ = Phase::Keys;
                return pos;
            }
            if (!continues && text.starts_with("#arch=") && !Architecture(text.substr(6))) {
                phase_ = Phase::Stopped;
                return text_.size();
            }
            memoPos_ = std::min(end + 1, text_.size());
            memoContinues_ = EndsWithBackslash(line) && (continues || StartsValue(line));
            pos = memoPos_;
        }
        return pos;
    }

    // Wine loads no file whose architecture it does not know or that names two.
    bool Architecture(std::string_view name)
    {
        Arch arch;
        if (name == "win32") arch = Arch::Win32;
        else if (name == "win64") arch = Arch::Win64;
        else return false;
        if (registry_.arch_ != Arch::Unknown && registry_.arch_ != arch) return false;
        registry_.arch_ = arch;
        return true;
    }

    void KeyLines(size_t pos)
    {
        while (pos < text_.size()) {
            const size_t bracket = text_.find('[', pos);
            if (bracket == std::string_view::npos) return;
            pos = bracket + 1;
            size_t lineStart = bracket;
            while (lineStart > 0 && text_[lineStart - 1] != '\n' && IsSpace(text_[lineStart - 1])) --lineStart;
            if (lineStart > 0 && text_[lineStart - 1] != '\n') continue;  // a '[' inside some line
            if (ContinuesAt(lineStart)) continue;
            const size_t end = PathEnd(pos);
            if (end == std::string_view::npos) continue;
            const std::string_view path = text_.substr(pos, end - pos);
            pos = end + 1;
            if (!filter_.Empty()) {
                const size_t kept = filter_.KeptLength(path);
                if (kept != std::string_view::npos) {
                    // Wine's order puts the lines of one branch together: their shared names are
                    // entered once.
                    if (path.substr(0, kept) != lastKept_) {
                        lastKept_.assign(path.substr(0, kept));
                        AddPath(lastKept_);
                    }
                    continue;
                }
            }
            AddPath(path);
        }
    }

    // Where the path of a key line that starts at `start` ends: at the first ']' that no '\'
    // escapes. npos when the line ends first, or Wine's reading of it, which stops at a NUL byte.
    size_t PathEnd(size_t start) const
    {
        for (size_t i = start;; ++i) {
            i = FindFirst(text_, i,
                          [](uint64_t word) { return Marks(word, ']') | Marks(word, '\n') | Marks(word, '\0'); });
            if (i == text_.size() || text_[i] != ']') return std::string_view::npos;
            size_t backslashes = 0;
            while (i - backslashes > start && text_[i - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) return i;
        }
    }

    // Whether the line that starts at `pos` continues a value. Walks back over the lines that end
    // in '\' to the last line whose answer is known, then forward again; the answer is kept, so
    // every line is walked over a bounded number of times.
    bool ContinuesAt(size_t pos)
    {
        if (pos == memoPos_) return memoContinues_;
        size_t start = pos;
        bool continues = false;
        for (;;) {
            if (start == memoPos_) {
                continues = memoContinues_;
                break;
            }
            const size_t newline = text_.substr(memoPos_, start - 1 - memoPos_).rfind('\n');
            const size_t previous = newline == std::string_view::npos ? memoPos_ : memoPos_ + newline + 1;
            if (!EndsWithBackslash(text_.substr(previous, start - 1 - previous))) break;
            start = previous;
        }
        // Every line from `start` to `pos` ends in '\': each continues the value its own line
        // begins or continues.
        while (start < pos) {
            const size_t end = LineEnd(start);
            continues = continues || StartsValue(text_.substr(start, end - start));
            start = end + 1;
        }
        memoPos_ = pos;
        memoContinues_ = continues;
        return continues;
    }

    // Wine writes its keys in tree order, so a key line mostly repeats the path of the line
    // before it up to the last name: the names whose bytes are the same are not decoded again.
    void AddPath(std::string_view path)
    {
        // Names 0 .. reused-1 are taken over when the bytes up to where name `reused` started
        // are the same, since decoding from there on starts in the same state.
        const size_t same = CommonPrefix(path, previousPath_);
        size_t reused = std::min(previousNodes_.size(), previousStarts_.empty() ? 0 : previousStarts_.size() - 1);
        while (reused > 0 && previousStarts_[reused] > same) --reused;
        size_t i = reused == 0 ? 0 : previousStarts_[reused];
        // A subkey of the key before: its whole path, then "\\\\", the separator. No escape goes
        // on into a '\', so decoding starts there as it would have.
        if (same == previousPath_.size() && previousNodes_.size() == previousStarts_.size() && !previousNodes_.empty()
            && path.substr(same, 2) == "\\\\") {
            reused = previousNodes_.size();
            i = same;
        }
        previousStarts_.resize(reused);
        previousNodes_.resize(reused);
        previousPath_.assign(path);

        KeyId parent = reused == 0 ? Root : previousNodes_.back();
        bool startOfPath = reused == 0;
        nameLength_ = 0;
        while (i < path.size()) {
            const char byte = path[i];
            if (byte == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
                i += 2;
                if (!Separator(parent, startOfPath)) return;
                continue;
            }
            if (byte != '\\' && static_cast<uint8_t>(byte) < 0x80) {
                // Plain ASCII, by far the most of any path, a run at a time.
                const size_t end = FindFirst(path, i, [](uint64_t word) { return (word & Highs) | Marks(word, '\\'); });
                if (!StartName(i) || nameLength_ + (end - i) > MaxNameLength) return;
                for (; i < end; ++i) nameUnits_[nameLength_++] = static_cast<char16_t>(path[i]);
                startOfPath = false;
                continue;
            }
            const size_t unitStart = i;
            const std::optional<char32_t> c = NextCharacter(path, i);
            if (!c) continue;  // an invalid UTF-8 byte, dropped
            if (*c == U'\\') {
                if (!Separator(parent, startOfPath)) return;
                continue;
            }
            if (!StartName(unitStart)) return;
            startOfPath = false;
            const size_t units = *c < 0x10000 ? 1 : 2;
            if (nameLength_ + units > MaxNameLength) return;
            if (units == 1) {
                nameUnits_[nameLength_++] = static_cast<char16_t>(*c);
            } else {
                nameUnits_[nameLength_++] = static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
                nameUnits_[nameLength_++] = static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
            }
        }
        if (nameLength_ > 0) EndName(parent);
    }

    // Wine refuses a path that starts with '\'; a run of them separates once.
    bool Separator(KeyId& parent, bool startOfPath)
    {
        if (startOfPath) return false;
        return nameLength_ == 0 || EndName(parent);
    }

    // Notes where a name starts when none is being read; false past the depth limit.
    bool StartName(size_t start)
    {
        if (nameLength_ > 0) return true;
        if (previousNodes_.size() == MaxKeyDepth) return false;
        previousStarts_.push_back(start);
        return true;
    }

    bool EndName(KeyId& parent)
    {
        const std::optional<KeyId> node = registry_.Child(parent, std::u16string_view(nameUnits_.data(), nameLength_));
        nameLength_ = 0;
        if (!node) return false;
        previousNodes_.push_back(*node);
        parent = *node;
        return true;
    }

    // The character of an escaped path at path[i], passing it. An escape gives one UTF-16 code
    // unit (a lone surrogate included); nullopt for a byte that starts no UTF-8 character.
    static std::optional<char32_t> NextCharacter(std::string_view path, size_t& i)
    {
        if (path[i] == '\\' && i + 1 < path.size()) {
            const char escape = path[i + 1];
            switch (escape) {
            case 'a': i += 2; return U'\a';
            case 'b': i += 2; return U'\b';
            case 'e': i += 2; return char32_t{0x1B};
            case 'f': i += 2; return U'\f';
            case 'n': i += 2; return U'\n';
            case 'r': i += 2; return U'\r';
            case 't': i += 2; return U'\t';
            case 'v': i += 2; return U'\v';
            case 'x': {
                i += 2;
                if (i >= path.size() || HexDigit(path[i]) < 0) return U'x';
                char32_t value = 0;
                for (int digits = 0; digits < 4 && i < path.size() && HexDigit(path[i]) >= 0; ++digits)
                    value = value * 16 + static_cast<char32_t>(HexDigit(path[i++]));
                return value;
            }
            default:
                if (IsOctalDigit(escape)) {
                    ++i;
                    char32_t value = 0;
                    for (int digits = 0; digits < 3 && i < path.size() && IsOctalDigit(path[i]); ++digits)
                        value = value * 8 + static_cast<char32_t>(path[i++] - '0');
                    return value;
                }
                ++i;  // any other escaped character stands for itself
                break;
            }
        }
        return Utf8Character(path, i);
    }

    static std::optional<char32_t> Utf8Character(std::string_view path, size_t& i)
    {
        const auto lead = static_cast<uint8_t>(path[i++]);
        if (lead < 0x80) return lead;
        size_t length;
        char32_t c;
        if (lead >= 0xC2 && lead <= 0xDF) length = 1, c = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 2, c = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 3, c = lead & 0x07;
        else return std::nullopt;
        if (path.size() - i < length) return std::nullopt;
        for (size_t k = 0; k < length; ++k) {
            const auto trail = static_cast<uint8_t>(path[i + k]);
            if ((trail & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (trail & 0x3F);
        }
        static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < Smallest[length] || c > 0x10FFFF) return std::nullopt;
        i += length;
        return c;
    }

    WineRegistry& registry_;
    const KeyFilter& filter_;
    std::string lastKept_;  // the names last kept of a line not read whole
    Phase phase_ = Phase::Header;
    std::string_view text_;
    size_t memoPos_ = 0;          // a line start in text_ whose continuation state is known
    bool memoContinues_ = false;
    bool nextContinues_ = false;  // the state of the first line of the next piece

    std::string previousPath_;            // the escaped path of the last key line
    std::vector<size_t> previousStarts_;  // where each of its names starts in it
    std::vector<KeyId> previousNodes_;    // and the key each name made
    std::array<char16_t, MaxNameLength> nameUnits_;  // the name being read
    size_t nameLength_ = 0;
};

WineRegistry::WineRegistry()
    : seed_(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ reinterpret_cast<uintptr_t>(this))
{
    nodes_.push_back({None, None, 0, None, 0, 0});
}

WineRegistry WineRegistry::FromBytes(std::string_view bytes, const std::vector<std::string>& keptKeys)
{
    WineRegistry registry;
    const KeyFilter filter(keptKeys);
    Parser parser(registry, filter);
    parser.Lines(bytes, true);
    if (parser.Stopped()) return WineRegistry();
    return registry;
}

WineRegistry WineRegistry::FromFile(const std::string& fileName, const std::vector<std::string>& keptKeys)
{
    try {
        FileStream file(fileName, ShareRead);
        return FromStream(file, size_t{1} << 20, keptKeys);
    } catch (const Error&) {
        return WineRegistry();  // missing or unreadable: no keys
    }
}

WineRegistry WineRegistry::FromStream(Stream& stream, size_t pieceSize, const std::vector<std::string>& keptKeys)
{
    WineRegistry registry;
    const KeyFilter filter(keptKeys);
    // Room for the keys of the whole file, unless most of them are passed over.
    if (filter.Empty()) registry.Reserve(static_cast<uint64_t>(std::max<int64_t>(stream.Size() - stream.Position(), 0)));
    Parser parser(registry, filter);
    size_t size = std::max<size_t>(pieceSize, 2);
    auto piece = std::make_unique_for_overwrite<char[]>(size);
    size_t filled = 0;
    bool first = true;
    for (;;) {
        // A line longer than half the piece makes it grow, so each read brings in at least as
        // many new bytes as it carries over.
        if (size - filled < size / 2) {
            auto larger = std::make_unique_for_overwrite<char[]>(size * 2);
            std::memcpy(larger.get(), piece.get(), filled);
            piece = std::move(larger);
            size *= 2;
        }
        const size_t got = stream.Read(piece.get() + filled, size - filled);
        filled += got;
        const std::string_view text(piece.get(), filled);
        // Anything else is turned away at its first bytes, however long its first line.
        if (first && !text.starts_with(Header.substr(0, std::min(filled, Header.size())))) return WineRegistry();
        first = false;
        if (got == 0) {
            parser.Lines(text, true);
            break;
        }
        const size_t newline = text.rfind('\n');
        if (newline == std::string_view::npos) continue;
        parser.Lines(text.substr(0, newline + 1), false);
        if (parser.Stopped()) break;
        filled -= newline + 1;
        std::memmove(piece.get(), piece.get() + newline + 1, filled);
    }
    if (parser.Stopped()) return WineRegistry();
    return registry;
}

void WineRegistry::Reserve(uint64_t fileBytes)
{
    // Wine's own files hold a key for every 150 to 200 bytes; room for a few more spares the
    // copies of growing, and the pages that are never written cost nothing.
    constexpr uint64_t MostKeys = uint64_t{1} << 20;
    const uint64_t keys = std::min(fileBytes / 128, MostKeys);
    nodes_.reserve(static_cast<size_t>(keys));
    names_.reserve(static_cast<size_t>(keys * 12));
}

uint32_t WineRegistry::Hash(std::u16string_view name) const
{
    // Four lowered units at a time, each block stirred in by a multiplication, then a final mix
    // for the low bits that the tables use.
    constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15u;
    uint64_t hash = seed_ ^ name.size();
    size_t i = 0;
    for (; i + 4 <= name.size(); i += 4) {
        const uint64_t block = uint64_t{LowerCodeUnit(name[i])} | uint64_t{LowerCodeUnit(name[i + 1])} << 16
            | uint64_t{LowerCodeUnit(name[i + 2])} << 32 | uint64_t{LowerCodeUnit(name[i + 3])} << 48;
        hash = (hash ^ block) * Multiplier;
        hash ^= hash >> 32;
    }
    for (; i < name.size(); ++i) hash = ((hash ^ LowerCodeUnit(name[i])) * Multiplier) ^ (hash >> 32);
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

std::optional<WineRegistry::KeyId> WineRegistry::FindChild(KeyId parent, std::u16string_view name) const
{
    const Node& node = nodes_[parent];
    if (node.index == None) {
        for (KeyId child = node.firstChild; child != None; child = nodes_[child].nextSibling)
            if (SameIgnoringCase(NameUnits(child), name)) return child;
        return std::nullopt;
    }
    const ChildIndex& index = indexes_[node.index];
    if (index.table.empty()) {
        const auto before = [this](KeyId key, std::u16string_view n) { return CompareIgnoringCase(NameUnits(key), n) < 0; };
        const auto at = std::lower_bound(index.ordered.begin(), index.ordered.end(), name, before);
        if (at != index.ordered.end() && SameIgnoringCase(NameUnits(*at), name)) return *at;
        return std::nullopt;
    }
    const uint32_t hash = Hash(name);
    const size_t mask = index.table.size() - 1;
    for (size_t place = hash & mask;; place = (place + 1) & mask) {
        const Slot& slot = index.table[place];
        if (slot.key == Root) return std::nullopt;
        if (slot.hash == hash && SameIgnoringCase(NameUnits(slot.key), name)) return slot.key;
    }
}

void WineRegistry::Put(std::vector<Slot>& table, KeyId key) const
{
    const uint32_t hash = Hash(NameUnits(key));
    const size_t mask = table.size() - 1;
    size_t place = hash & mask;
    while (table[place].key != Root) place = (place + 1) & mask;
    table[place] = {hash, key};
}

std::optional<WineRegistry::KeyId> WineRegistry::Child(KeyId parent, std::u16string_view name)
{
    // Added after the last subkey in order, the name cannot be among them.
    bool inOrder = false;
    if (const Node& node = nodes_[parent]; node.index != None && indexes_[node.index].table.empty()) {
        const KeyId last = indexes_[node.index].ordered.back();
        const int order = CompareIgnoringCase(name, NameUnits(last));
        if (order == 0) return last;
        inOrder = order > 0;
    }
    if (!inOrder)
        if (const auto found = FindChild(parent, name)) return found;
    if (nodes_.size() >= None - 1 || names_.size() + name.size() >= None) return std::nullopt;

    const auto key = static_cast<KeyId>(nodes_.size());
    nodes_.push_back({None, nodes_[parent].firstChild, 0, None, static_cast<uint32_t>(names_.size()),
                      static_cast<uint32_t>(name.size())});
    names_ += name;
    Node& node = nodes_[parent];
    node.firstChild = key;
    ++node.childCount;
    if (node.index != None || node.childCount > ListedSubkeys) Index(parent, key, inOrder);
    return key;
}

void WineRegistry::Index(KeyId parent, KeyId child, bool inOrder)
{
    Node& node = nodes_[parent];
    if (node.index == None) {
        // The list outgrew itself: its keys, the first added first, make the index.
        ChildIndex index;
        index.ordered.resize(node.childCount);
        size_t at = node.childCount;
        for (KeyId key = node.firstChild; key != None; key = nodes_[key].nextSibling) index.ordered[--at] = key;
        const bool ordered = std::is_sorted(index.ordered.begin(), index.ordered.end(), [this](KeyId a, KeyId b) {
            return CompareIgnoringCase(NameUnits(a), NameUnits(b)) < 0;
        });
        node.index = static_cast<uint32_t>(indexes_.size());
        indexes_.push_back(std::move(index));
        if (ordered) return;
    }
    ChildIndex& index = indexes_[node.index];
    if (index.table.empty() && inOrder) {
        index.ordered.push_back(child);
        return;
    }
    if (index.table.empty() || size_t{node.childCount} * 2 > index.table.size()) {
        // Out of order, or full: every subkey into a table of twice the room.
        std::vector<Slot> table(std::bit_ceil(size_t{node.childCount} * 4), Slot{0, Root});
        for (KeyId key = node.firstChild; key != None; key = nodes_[key].nextSibling) Put(table, key);
        index.table.swap(table);
        index.ordered = {};
        return;
    }
    Put(index.table, child);
}

std::optional<WineRegistry::KeyId> WineRegistry::Find(std::string_view path, KeyId from) const
{
    if (from >= nodes_.size()) return std::nullopt;
    const std::optional<std::u16string> units = Utf8ToUtf16(path);
    if (!units) return std::nullopt;
    KeyId key = from;
    const std::u16string_view rest = *units;
    for (size_t start = 0; start < rest.size();) {
        const size_t end = std::min(rest.find(u'\\', start), rest.size());
        if (end > start) {
            const std::u16string_view name = rest.substr(start, end - start);
            const std::optional<KeyId> child = FindChild(key, name);
            if (!child) return std::nullopt;
            key = *child;
        }
        start = end + 1;
    }
    return key;
}

std::vector<WineRegistry::KeyId> WineRegistry::Subkeys(KeyId key) const
{
    std::vector<KeyId> children;
    if (key >= nodes_.size()) return children;
    for (KeyId child = nodes_[key].firstChild; child != None; child = nodes_[child].nextSibling)
        children.push_back(child);
    std::sort(children.begin(), children.end(),
              [this](KeyId a, KeyId b) { return CompareIgnoringCase(NameUnits(a), NameUnits(b)) < 0; });
    return children;
}

std::string WineRegistry::Name(KeyId key) const
{
    return key < nodes_.size() ? Utf16ToUtf8(NameUnits(key)) : std::string();
}

}  // namespace pellomir
