// The protocol's framing on a byte stream: each message is a header of "Name: value" lines ended
// by an empty line, then a body of exactly Content-Length bytes.
//
//   Content-Length: 52\r\n
//   [Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n]
//   \r\n
//   {"jsonrpc":"2.0","id":1,"method":"initialize",...}
//
// Bytes are fed as they arrive and whole bodies come out, so the reader never blocks and a fuzz
// target feeds it any split of any input. A header without a length, a length that is not a
// number, a header line or header over a few KiB, or a body over 64 MiB is a broken connection:
// nothing after it can be framed again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellomir {

inline constexpr size_t kMaxMessageBodyBytes = 64u << 20;

class MessageReader {
public:
    enum class Result { Message, NeedMore, Broken };

    void Feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next whole body into `body`; NeedMore until one has arrived; Broken (for good) with
    // Problem() saying why.
    Result Next(std::string& body);

    const std::string& Problem() const { return problem_; }
    // Bytes fed and not yet framed.
    size_t Pending() const { return buffer_.size() - begin_; }

private:
    Result Fail(std::string problem);

    std::string buffer_;
    size_t begin_ = 0;
    std::string problem_;
};

// The framed form of a body.
std::string FrameMessage(std::string_view body);

}  // namespace pellomir
