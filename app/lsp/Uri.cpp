/*
 * Converts between file: URIs and absolute paths. PathOfFileUri matches the scheme
 * case-insensitively, accepts an empty or localhost host, stops at a query or fragment, and
 * decodes %XX escapes. FileUriOf writes every byte outside ASCII letters, digits and "/-._~" as
 * %XX with upper-case hex.
 */
#include "app/lsp/Uri.h"

namespace pellomir {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PathOfFileUri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if ((uri[i] | (i < 4 ? 0x20 : 0)) != scheme[i]) return {};
    uri.remove_prefix(scheme.size());
    // Removing 9 bytes keeps the slash of "localhost/" as the path's first byte.
    if (uri.starts_with("localhost/")) uri.remove_prefix(9);
    // Any other host leaves no leading slash, so the URI gives an empty path.
    if (!uri.starts_with('/')) return {};
    std::string path;
    for (size_t at = 0; at < uri.size(); ++at) {
        char c = uri[at];
        if (c == '?' || c == '#') break;
        if (c == '%') {
            // An escape needs two more characters: a trailing "%4" rejects the URI.
            if (at + 2 >= uri.size()) return {};
            const int high = HexValue(uri[at + 1]), low = HexValue(uri[at + 2]);
            if (high < 0 || low < 0) return {};
            c = static_cast<char>(high * 16 + low);
            at += 2;
        }
        // A NUL, whether raw or decoded from %00, rejects the whole URI.
        if (c == '\0') return {};
        path += c;
    }
    return path;
}

std::string FileUriOf(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '/'
            || b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

}  // namespace pellomir
