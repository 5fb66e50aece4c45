/*
 * Reads Steam's library list with a recursive parser over a string view. Next hands out tokens (a
 * string, a brace, the end, or Bad once a fault is set), and Entry reads a key's value, recursing
 * into blocks while it tracks which block it stands in. AddLibrary collects the folder paths. Fail
 * keeps only the first fault and its line; every loop stops once a fault is set, and Read turns it
 * into the message. The file reader loads at most one byte past the size limit before it parses.
 */
#include "platform/SteamLibraryList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/FileError.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

namespace {

// Holds the cursor, the line and the first fault, and none of them is ever reset, so each object
// reads one text.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    SteamLibraryList Read()
    {
        // Reads top-level keys until the end or the first fault; Entry reads each key's value.
        while (fault_.empty()) {
            const Token key = Next();
            if (key.kind == Kind::End) break;
            if (key.kind != Kind::String) {
                // A Bad token's fault is already recorded, and this later Fail is ignored, so the
                // message keeps the first cause.
                Fail(key.kind == Kind::Close ? "a '}' that closes no block" : "a block without a key");
                break;
            }
            Entry(key.text, 0, Within::Top);
        }
        list_.fault = fault_.empty() ? std::string() : Format("line %zu: %s", faultLine_, fault_.c_str());
        return std::move(list_);
    }

private:
    // Bad comes only after Next has recorded a fault, so callers stop without adding one of their
    // own.
    enum class Kind { String, Open, Close, End, Bad };
    struct Token {
        Kind kind;
        std::string text;
    };
    // The block a key stands in: keys mean something only in the root's block and a library's.
    enum class Within { Top, Root, Library, Other };

    // A key's value, a string or a block, read after the key itself.
    void Entry(const std::string& key, size_t depth, Within within)
    {
        const Token value = Next();
        if (value.kind == Kind::String) {
            // In the root block, a numeric key with a string value is the older form, where the
            // value is the path itself.
            if (within == Within::Root && IsNumber(key)) AddLibrary(value.text);
            // Other string keys of a library, such as its counts, are skipped.
            if (within == Within::Library && SameText(key, "path")) AddLibrary(value.text);
            return;
        }
        if (value.kind != Kind::Open) {
            // A Close or End here means the key stood alone, as in "path" }; Bad already carries
            // its fault.
            if (value.kind != Kind::Bad) Fail("the key \"" + Shown(key) + "\" has no value");
            return;
        }
        // Bounds the recursion: a key at depth d opens its block only when d+1 < 16. A top key is
        // 0, so blocks nest at most 15 deep.
        if (depth + 1 >= SteamLibraryList::MaxDepth) {
            Fail(Format("blocks nested deeper than %zu", SteamLibraryList::MaxDepth));
            return;
        }
        // Only "libraryfolders" at the top opens the root, and only a numeric key inside it opens
        // a library. Any other block is walked only to find its end, and its keys are ignored.
        const Within inner = within == Within::Top && SameText(key, "libraryfolders") ? Within::Root
                           : within == Within::Root && IsNumber(key)                ? Within::Library
                                                                                    : Within::Other;
        while (fault_.empty()) {
            const Token next = Next();
            // The matching '}' returns control to the caller's loop, which reads the next key of
            // the outer block.
            if (next.kind == Kind::Close) return;
            if (next.kind == Kind::End) {
                Fail("the file ends inside a block");
                return;
            }
            if (next.kind == Kind::Open) {
                Fail("a block without a key");
                return;
            }
            // The fault is already set, and returning lets every loop above end on it.
            if (next.kind == Kind::Bad) return;
            Entry(next.text, depth + 1, inner);
        }
    }

    // Adds the trailing '/' before the duplicate check, so "/mnt/a" and "/mnt/a/" count as one
    // folder.
    void AddLibrary(std::string path)
    {
        // Only an absolute path names a folder whatever the current one is; no Linux name holds a NUL.
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return;
        if (path.back() != '/') path += '/';
        if (std::find(list_.folders.begin(), list_.folders.end(), path) != list_.folders.end()) return;
        // Repeats return before this check, so only the 257th distinct folder fails.
        if (list_.folders.size() >= SteamLibraryList::MaxLibraries) {
            Fail(Format("more than %zu libraries", SteamLibraryList::MaxLibraries));
            return;
        }
        list_.folders.push_back(std::move(path));
    }

    // Digits only, of any length: "0" and "007" qualify, while "-1" and "" do not.
    static bool IsNumber(std::string_view text)
    {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    // Shortens a key to 40 bytes for a message and replaces control bytes with '?', so the message
    // stays short and on one line.
    static std::string Shown(std::string_view key)
    {
        std::string shown;
        for (const char c : key.substr(0, 40)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        return key.size() > 40 ? shown + "..." : shown;
    }

    // Records only the first fault, with the line being read at that moment; later calls change
    // nothing.
    void Fail(std::string what)
    {
        if (!fault_.empty()) return;
        fault_ = std::move(what);
        faultLine_ = line_;
    }

    bool AtEnd() const { return at_ >= text_.size(); }
    // Callers check AtEnd first, because Peek itself does not.
    char Peek() const { return text_[at_]; }

    // Blanks, comments and conditions, counting lines.
    void SkipBlanks()
    {
        // Only a real newline advances line_, and a "//" comment stops before its newline, so that
        // newline is still counted.
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
                ++at_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                while (!AtEnd() && Peek() != '\n') ++at_;
            } else if (c == '[') {
                while (!AtEnd() && Peek() != ']' && Peek() != '\n') ++at_;
                // A condition such as "[$LINUX]" is skipped up to its ']'; one that is never
                // closed stops at the line end.
                if (!AtEnd() && Peek() == ']') ++at_;
            } else {
                return;
            }
        }
    }

    Token Next()
    {
        SkipBlanks();
        // At the end of the text, End comes back on every call, which stops each loop that sees
        // it.
        if (AtEnd()) return {Kind::End, {}};
        const char c = Peek();
        if (c == '{' || c == '}') {
            ++at_;
            return {c == '{' ? Kind::Open : Kind::Close, {}};
        }
        std::string text;
        const auto add = [&](char byte) {
            if (text.size() >= SteamLibraryList::MaxStringBytes) {
                Fail(Format("a string longer than %zu bytes", SteamLibraryList::MaxStringBytes));
                return false;
            }
            text += byte;
            return true;
        };
        // In an unquoted word, backslashes, '[' and "//" belong to the word, because only blanks,
        // quotes and braces end it.
        if (c != '"') {
            while (!AtEnd()) {
                const char b = Peek();
                if (b == '"' || b == '{' || b == '}' || b == ' ' || b == '\t' || b == '\r' || b == '\n') break;
                // add has already recorded the length fault.
                if (!add(b)) return {Kind::Bad, {}};
                ++at_;
            }
            return {Kind::String, std::move(text)};
        }
        // Keeps the opening line, so an unclosed string is reported where it began, not at the
        // last line of the file.
        const size_t startLine = line_;
        ++at_;
        while (!AtEnd() && Peek() != '"') {
            char b = text_[at_++];
            if (b == '\n') ++line_;
            // Only \\, \", \n, \t and \r are escapes. Any other backslash is kept, and the byte
            // after it is read normally: a\qb stays a\qb.
            if (b == '\\' && !AtEnd()) {
                const char e = text_[at_];
                const std::optional<char> escaped = e == '\\' ? '\\' : e == '"' ? '"' : e == 'n' ? '\n' : e == 't' ? '\t'
                                                  : e == 'r' ? '\r' : std::optional<char>();
                if (escaped) {
                    b = *escaped;
                    ++at_;
                }
            }
            if (!add(b)) return {Kind::Bad, {}};
        }
        if (AtEnd()) {
            line_ = startLine;
            Fail("a string that is never closed");
            return {Kind::Bad, {}};
        }
        ++at_;
        return {Kind::String, std::move(text)};
    }

    // A view into the caller's bytes, which must outlive the Parser; ReadSteamLibraryList uses it
    // within one expression.
    std::string_view text_;
    size_t at_ = 0;
    // Lines count from 1, and faultLine_ stays 0 until a fault is recorded.
    size_t line_ = 1;
    std::string fault_;
    size_t faultLine_ = 0;
    SteamLibraryList list_;
};

}  // namespace

SteamLibraryList ReadSteamLibraryList(std::string_view bytes)
{
    return Parser(bytes).Read();
}

SteamLibraryList ReadSteamLibraryListFile(const std::string& fileName)
{
    SteamLibraryList list;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A failed open gives an empty list with the reason, and nothing is thrown.
        list.fault = "cannot read it: " + SystemReason(errno);
        return list;
    }
    std::string bytes;
    struct stat status {};
    int error = 0;
    if (::fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        // A folder is reported as EISDIR instead of being read.
        error = EISDIR;
    } else {
        // Read up to one byte past the limit, so a file that grows while it is read is caught too.
        constexpr size_t piece = size_t{64} << 10;
        // Example: the buffer grows in 64 KiB pieces up to 4 MiB, then by one more byte. A file
        // that fills that byte is too large.
        while (bytes.size() <= SteamLibraryList::MaxFileBytes) {
            const size_t got = bytes.size();
            bytes.resize(got + std::min(piece, SteamLibraryList::MaxFileBytes + 1 - got));
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // Trims the buffer back to what was read, counting a negative result as nothing,
            // before the EINTR retry.
            bytes.resize(got + static_cast<size_t>(std::max<ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n <= 0) break;
        }
    }
    ::close(fd);
    if (error != 0) {
        list.fault = "cannot read it: " + SystemReason(error);
        return list;
    }
    // Only more than MaxFileBytes gets here, so a file of exactly 4 MiB is parsed; ">> 20" puts 4
    // in the message.
    if (bytes.size() > SteamLibraryList::MaxFileBytes) {
        list.fault = Format("larger than %zu MiB, so not read", SteamLibraryList::MaxFileBytes >> 20);
        return list;
    }
    return ReadSteamLibraryList(bytes);
}

}  // namespace pellomir
