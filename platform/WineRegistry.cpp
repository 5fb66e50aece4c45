#include "platform/WineRegistry.h"

#include <algorithm>
#include <cstring>

#include "platform/Error.h"
#include "platform/Stream.h"
#include "platform/Utf16.h"

namespace pellomir {

namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

// The file is read in pieces of this size; a longer line makes the piece grow.
constexpr size_t PieceSize = size_t{1} << 20;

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

}  // namespace

// Reads the lines of system.reg piece by piece. Only key lines matter, so between them it jumps
// from one '[' to the next instead of walking every line; whether a '[' line is a key line or
// the continuation of a value is settled by looking back over the lines that end in '\'.
class WineRegistry::Parser {
public:
    explicit Parser(WineRegistry& registry) : registry_(registry) {}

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
            size_t lineStart = bracket;
            while (lineStart > 0 && text_[lineStart - 1] != '\n' && IsSpace(text_[lineStart - 1])) --lineStart;
            if (lineStart > 0 && text_[lineStart - 1] != '\n') {
                pos = bracket + 1;  // a '[' inside some line
                continue;
            }
            const size_t end = LineEnd(bracket);
            if (!ContinuesAt(lineStart)) KeyLine(text_.substr(bracket + 1, end - bracket - 1));
            pos = end + 1;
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

    // `body`: the line after its '['. The path ends at the first ']' that no '\' escapes;
    // without one, or with a NUL byte in the path, the line is not a key.
    void KeyLine(std::string_view body)
    {
        size_t close = 0;
        for (size_t from = 0;; from = close + 1) {
            close = body.find(']', from);
            if (close == std::string_view::npos) return;
            size_t backslashes = 0;
            while (backslashes < close && body[close - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) break;
        }
        const std::string_view path = body.substr(0, close);
        if (path.find('\0') != std::string_view::npos) return;
        AddPath(path);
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
        // A subkey of the key before: its whole path, then an escaped '\' (no escape goes on
        // into a '\', so the state there is the same).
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
        name_.clear();
        while (i < path.size()) {
            // Plain ASCII, by far the most of any path, is taken a run at a time.
            size_t run = i;
            while (run < path.size() && path[run] != '\\' && static_cast<uint8_t>(path[run]) < 0x80) ++run;
            if (run > i) {
                if (!ExtendName(i, run - i)) return;
                const size_t length = name_.size();
                name_.resize(length + (run - i));
                for (size_t k = 0; i < run; ++k, ++i) name_[length + k] = static_cast<char16_t>(path[i]);
                startOfPath = false;
                continue;
            }
            const size_t unitStart = i;
            const std::optional<char32_t> c = NextCharacter(path, i);
            if (!c) continue;  // an invalid UTF-8 byte, dropped
            if (*c == U'\\') {
                // Wine refuses a path that starts with '\'; a run of them separates once.
                if (startOfPath) return;
                if (!name_.empty() && !EndName(parent)) return;
                continue;
            }
            startOfPath = false;
            if (*c < 0x10000) {
                if (!ExtendName(unitStart, 1)) return;
                name_ += static_cast<char16_t>(*c);
            } else {
                if (!ExtendName(unitStart, 2)) return;
                name_ += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
                name_ += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
            }
        }
        if (!name_.empty()) EndName(parent);
    }

    // Room for `units` more code units in the name being read, which starts at `start` when it
    // is a new one; false past the limits of depth and name length.
    bool ExtendName(size_t start, size_t units)
    {
        if (name_.empty()) {
            if (previousNodes_.size() == MaxKeyDepth) return false;
            previousStarts_.push_back(start);
        }
        return name_.size() + units <= MaxNameLength;
    }

    bool EndName(KeyId& parent)
    {
        const std::optional<KeyId> node = registry_.Child(parent, name_);
        name_.clear();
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
    Phase phase_ = Phase::Header;
    std::string_view text_;
    size_t memoPos_ = 0;          // a line start in text_ whose continuation state is known
    bool memoContinues_ = false;
    bool nextContinues_ = false;  // the state of the first line of the next piece

    std::string previousPath_;            // the escaped path of the last key line
    std::vector<size_t> previousStarts_;  // where each of its names starts in it
    std::vector<KeyId> previousNodes_;    // and the key each name made
    std::u16string name_;
};

WineRegistry::WineRegistry()
{
    nodes_.push_back({None, None, None, 0, None, 0, 0, 0});
}

WineRegistry WineRegistry::FromBytes(std::string_view bytes)
{
    WineRegistry registry;
    Parser parser(registry);
    parser.Lines(bytes, true);
    if (parser.Stopped()) return WineRegistry();
    return registry;
}

WineRegistry WineRegistry::FromFile(const std::string& fileName)
{
    WineRegistry registry;
    Parser parser(registry);
    try {
        FileStream file(fileName, ShareRead);
        std::string piece(PieceSize, '\0');
        size_t filled = 0;
        bool first = true;
        for (;;) {
            // A line longer than half the piece makes it grow, so each read brings in at least
            // as many new bytes as it carries over.
            if (piece.size() - filled < piece.size() / 2) piece.resize(piece.size() * 2);
            const size_t got = file.Read(piece.data() + filled, piece.size() - filled);
            filled += got;
            const std::string_view text(piece.data(), filled);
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
            std::memmove(piece.data(), piece.data() + newline + 1, filled);
        }
    } catch (const Error&) {
        return WineRegistry();  // missing or unreadable: no keys
    }
    if (parser.Stopped()) return WineRegistry();
    return registry;
}

uint32_t WineRegistry::Hash(std::u16string_view name)
{
    // FNV-1a over the lowered units, then a final mix: the tables take the low bits, which FNV
    // alone leaves poorly mixed.
    uint64_t hash = 0xCBF29CE484222325u;
    for (const char16_t unit : name) hash = (hash ^ LowerCodeUnit(unit)) * 0x100000001B3u;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

std::optional<WineRegistry::KeyId> WineRegistry::FindChild(KeyId parent, std::u16string_view name, uint32_t hash) const
{
    const Node& node = nodes_[parent];
    if (node.table == None) {
        for (KeyId child = node.firstChild; child != None; child = nodes_[child].nextSibling)
            if (nodes_[child].hash == hash && SameIgnoringCase(NameUnits(child), name)) return child;
        return std::nullopt;
    }
    const Table& table = tables_[node.table];
    const size_t mask = table.size() - 1;
    for (size_t place = hash & mask;; place = (place + 1) & mask) {
        const Slot& slot = table[place];
        if (slot.key == Root) return std::nullopt;
        if (slot.hash == hash && SameIgnoringCase(NameUnits(slot.key), name)) return slot.key;
    }
}

void WineRegistry::Put(Table& table, uint32_t hash, KeyId key)
{
    const size_t mask = table.size() - 1;
    size_t place = hash & mask;
    while (table[place].key != Root) place = (place + 1) & mask;
    table[place] = {hash, key};
}

std::optional<WineRegistry::KeyId> WineRegistry::Child(KeyId parent, std::u16string_view name)
{
    const uint32_t hash = Hash(name);
    if (const auto found = FindChild(parent, name, hash)) return found;
    if (nodes_.size() >= None - 1 || names_.size() + name.size() >= None) return std::nullopt;

    const auto key = static_cast<KeyId>(nodes_.size());
    nodes_.push_back({parent, None, nodes_[parent].firstChild, 0, None, static_cast<uint32_t>(names_.size()),
                      static_cast<uint32_t>(name.size()), hash});
    names_ += name;
    Node& node = nodes_[parent];
    node.firstChild = key;
    ++node.childCount;
    if (node.table != None) {
        Table& table = tables_[node.table];
        if (node.childCount * 2 > table.size()) {
            Table larger(table.size() * 2, Slot{0, Root});
            for (const Slot& slot : table)
                if (slot.key != Root) Put(larger, slot.hash, slot.key);
            table.swap(larger);
        }
        Put(table, hash, key);
    } else if (node.childCount > ListedSubkeys) {
        Table table(4 * ListedSubkeys, Slot{0, Root});
        for (KeyId child = node.firstChild; child != None; child = nodes_[child].nextSibling)
            Put(table, nodes_[child].hash, child);
        node.table = static_cast<uint32_t>(tables_.size());
        tables_.push_back(std::move(table));
    }
    return key;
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
            const std::optional<KeyId> child = FindChild(key, name, Hash(name));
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
    for (KeyId child = nodes_[key].firstChild; child != None; child = nodes_[child].nextSibling) children.push_back(child);
    std::sort(children.begin(), children.end(),
              [this](KeyId a, KeyId b) { return CompareIgnoringCase(NameUnits(a), NameUnits(b)) < 0; });
    return children;
}

std::string WineRegistry::Name(KeyId key) const
{
    return key < nodes_.size() ? Utf16ToUtf8(NameUnits(key)) : std::string();
}

}  // namespace pellomir
