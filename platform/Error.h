// The program's one exception type. Every operation that fails raises it with the message a
// user sees; decompression failures use the subclass ZlibError so callers can tell them apart.
#pragma once

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace pellomir {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class ZlibError : public Error {
public:
    using Error::Error;
};

// Message texts shared by several layers (the byte streams, the array sizing of every loader
// and the string lists). A module's own messages live next to that module.
namespace messages {
inline constexpr const char* StreamRead = "ストリームからの読み込みエラー";
inline constexpr const char* FileOpen = "ファイル %s は開けません";
inline constexpr const char* MemoryStreamGrow = "メモリストリームの拡大中にメモリが足りなくなりました";
inline constexpr const char* RangeCheck = "Range check error";
inline constexpr const char* OutOfMemory = "Out of memory";
inline constexpr const char* ListIndex = "リストのインデックスが範囲を超えています (%d)";
inline constexpr const char* FileMissing = "ファイルが存在しません";
inline constexpr const char* UnsupportedFile = "未対応のファイルです";
}  // namespace messages

// Runs `body`: the message of the Error or the allocation failure that ends it, nothing when it ends
// normally. Any other exception goes on to the caller. For callers that report a failure and go
// on (the command line, a storyboard's lines).
template <typename Body>
std::optional<std::string> FailureOf(Body&& body)
{
    try {
        body();
        return std::nullopt;
    } catch (const Error& error) {
        return std::string(error.what());
    } catch (const std::bad_alloc&) {
        return std::string(messages::OutOfMemory);
    }
}

}  // namespace pellomir
