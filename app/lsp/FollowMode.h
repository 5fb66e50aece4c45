// Follow mode: while it is on, the running window shows the scene of the line under the editor's
// cursor as the writer moves, from the buffer's text. The cursor reaches the server through the
// requests editors send when it rests (textDocument/documentHighlight); the window is told only
// once the server has nothing more to read (the last line of a burst of moves), one request at a
// time, and not again for a scene it shows already.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/lsp/OpenScript.h"

namespace pellomir {

inline constexpr const char* kFollowCommand = "pellomir.follow";
inline constexpr const char* kFollowTitle = "Follow the cursor in Pellomir";
inline constexpr const char* kUnfollowTitle = "Stop following the cursor in Pellomir";

// What the window is asked to show: the scene of a line as the buffer has it.
struct FollowedScene {
    std::string path;        // the script's file; empty for a buffer without one
    size_t line = 0;         // 0-based
    std::string background;  // the last background line at or above it, trimmed; empty for none
    std::string dialogue;    // the line itself when it is a dialogue line, trimmed; else empty
    bool unsaved = false;    // the buffer differs from the file
    bool operator==(const FollowedScene&) const = default;
};

// The scene line `line` of the held text gives.
FollowedScene FollowedSceneOf(const OpenScript& script, size_t line);

class FollowMode {
public:
    bool On() const { return on_; }
    // Off forgets where the cursor was, so turning it on again shows the scene anew.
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

    // Whether `scene` is new to the window; remembers it as shown when it is.
    bool Shows(const FollowedScene& scene);
    // The window did not take the scene last shown: the next cursor place is sent whatever it shows.
    void NotShown() { shown_.reset(); }

private:
    bool on_ = false;
    std::optional<Cursor> pending_;
    std::optional<FollowedScene> shown_;
};

}  // namespace pellomir
