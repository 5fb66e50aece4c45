// Follow mode: while it is on, the running window shows the scene of the line under the editor's
// cursor as the writer moves, from the buffer's text. The cursor reaches the server through the
// requests editors send when it rests (textDocument/documentHighlight); the window is told only
// once the server has nothing more to read (the last line of a burst of moves), one request at a
// time (the request waits for the window's answer), and not again for a scene it shows already.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pellomir {

inline constexpr const char* kFollowCommand = "pellomir.follow";
inline constexpr const char* kFollowTitle = "Follow the cursor in Pellomir";
inline constexpr const char* kUnfollowTitle = "Stop following the cursor in Pellomir";

class FollowMode {
public:
    bool On() const { return on_; }
    // Off forgets where the cursor was and what the window shows, so turning it on again shows
    // the scene anew.
    void Set(bool on);

    // The cursor rests on `line` of the document `uri`.
    void CursorAt(const std::string& uri, size_t line);
    // The document is gone: a cursor left in it is forgotten.
    void Closed(const std::string& uri);

    // Where the cursor rested last since the last Take, once (nullopt when it has not moved or
    // follow mode is off).
    struct Cursor {
        std::string uri;
        size_t line = 0;
    };
    std::optional<Cursor> Take();

    // Whether the scene named `key` (its file, line, commands) is new to the window; it is
    // remembered as shown when it is.
    bool Shows(const std::string& key);
    // The window did not take the scene last shown: the next rest of the cursor sends again.
    void NotShown() { shown_.reset(); }

    // Why the window did not follow, told to the writer once rather than at every move.
    bool NewProblem(const std::string& problem);

private:
    bool on_ = false;
    std::optional<Cursor> pending_;
    std::optional<std::string> shown_;
    std::string problem_;
};

}  // namespace pellomir
