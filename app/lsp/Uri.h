// file: URIs as clients send them and as the server names its pictures: percent-encoded UTF-8
// paths ("file:///home/a/%E5%8F%B0%E6%9C%AC.txt").
#pragma once

#include <string>
#include <string_view>

namespace pellomir {

// The absolute path a file: URI names; empty for another scheme, a host other than localhost,
// a malformed escape or a NUL.
std::string PathOfFileUri(std::string_view uri);

// The file: URI of an absolute path.
std::string FileUriOf(std::string_view path);

}  // namespace pellomir
