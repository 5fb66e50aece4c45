/*
 * Frames protocol messages from a growing byte buffer. Feed appends bytes; Next parses the header
 * afresh from begin_ on each call, and only a whole body moves begin_ forward, so a partial
 * message is read again next time. Fail records the problem and empties the buffer, and from then
 * on every Next returns Broken. FrameMessage writes the header for an outgoing body.
 */
#include "app/lsp/MessageReader.h"

#include <charconv>

namespace pellomir {

namespace {

// Far above any header a client sends (two short lines), so a stream of garbage ends early.
constexpr size_t kMaxHeaderBytes = 8192;

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Lowers ASCII letters only, so header names compare without any locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

MessageReader::Result MessageReader::Fail(std::string problem)
{
    problem_ = std::move(problem);
    buffer_.clear();
    begin_ = 0;
    return Result::Broken;
}

MessageReader::Result MessageReader::Next(std::string& body)
{
    // Once broken, the reader stays broken.
    if (!problem_.empty()) return Result::Broken;
    const std::string_view pending = std::string_view(buffer_).substr(begin_);
    // Headers end at an empty line; lines end in CR LF, though a lone LF is taken too.
    size_t at = 0;
    bool haveLength = false;
    size_t length = 0;
    for (;;) {
        const size_t end = pending.find('\n', at);
        if (end == std::string_view::npos) {
            if (pending.size() > kMaxHeaderBytes) return Fail("the message header is too long");
            return Result::NeedMore;
        }
        // A header line ending past the limit fails even when its newline has arrived.
        if (end > kMaxHeaderBytes) return Fail("the message header is too long");
        std::string_view line = pending.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Fail("a message header line without a colon");
        // Other headers, such as Content-Type, are skipped; a repeated Content-Length replaces the
        // earlier one.
        if (!SameIgnoringAsciiCase(Trimmed(line.substr(0, colon)), "Content-Length")) continue;
        const std::string_view digits = Trimmed(line.substr(colon + 1));
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        // from_chars into an unsigned type takes no sign; trailing characters and an empty value
        // also fail.
        if (error != std::errc{} || stop != digits.data() + digits.size() || digits.empty())
            return Fail("the message's Content-Length is not a number");
        if (length > kMaxMessageBodyBytes) return Fail("a message body over 64 MiB");
        haveLength = true;
    }
    if (!haveLength) return Fail("a message header without Content-Length");
    // The body has not all arrived; begin_ is unchanged, so the header is parsed again on the next
    // call.
    if (pending.size() - at < length) return Result::NeedMore;
    body.assign(pending.substr(at, length));
    begin_ += at + length;
    // Keep the buffer from growing with a long session: drop what was read once it is most of it.
    if (begin_ > 65536 && begin_ * 2 > buffer_.size()) {
        buffer_.erase(0, begin_);
        begin_ = 0;
    }
    return Result::Message;
}

std::string FrameMessage(std::string_view body)
{
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    return framed;
}

}  // namespace pellomir
