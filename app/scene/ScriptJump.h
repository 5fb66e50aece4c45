// `pellomir --script FILE[:LINE]` reaching a window that already runs: a text editor's key binding
// runs the program, which hands the request over a local socket to the running window and prints
// its answer. The socket lives in the user's runtime folder, one per display, and takes requests
// only from the user who owns it.
//
//   request:  "pellomir-script 1\n" LINE "\n" ABSOLUTE-PATH "\n"     (LINE 0: no line given)
//   answer:   "ok\n"  |  "kept " MESSAGE "\n"  |  "error " MESSAGE "\n"
//
// A request is answered at once, never after a person's answer: shown ("ok"), refused for what is
// wrong with it ("error": no such file, a line past its end), or, sound but waiting for a question
// the window asks first, kept to be shown once that is answered ("kept", the latest request only).
//
// Both are checked like any outside input: a malformed or oversized request is dropped unanswered.
// No Qt in this half, so the caller needs no application object to ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellomir {

inline constexpr size_t kMaxScriptJumpBytes = 8192;

struct ScriptJumpRequest {
    std::string path;  // absolute
    int64_t line = 0;  // 1-based; 0 when none was given
};

std::string EncodeScriptJump(const ScriptJumpRequest& request);
// nullopt for anything but one well-formed request (the bytes of one connection, all of them).
std::optional<ScriptJumpRequest> DecodeScriptJump(std::string_view bytes);

// "FILE:LINE" or "FILE" as given on the command line: a trailing ":DIGITS" is the line (so a file
// name with a colon inside still works); a relative FILE is taken from `currentFolder`.
ScriptJumpRequest ParseScriptArgument(std::string_view argument, const std::string& currentFolder);
// Why `argument` names no script line when its end is a line that is not a number: for
// "script.txt:abc" where script.txt exists and "script.txt:abc" does not. Else empty.
std::string ScriptArgumentProblem(std::string_view argument, const std::string& currentFolder);

// The socket for this user and display: RUNTIME/pellomir-DISPLAY.socket, the display name reduced
// to letters, digits, '.', '-' and '_'. `runtimeFolder` is $XDG_RUNTIME_DIR, a folder only the
// user can enter; empty when there is none, and then there is no socket (empty result).
std::string ScriptJumpSocketPath(const std::string& runtimeFolder, const std::string& display);

// The socket of this process's user and display, from $XDG_RUNTIME_DIR and $DISPLAY (else
// $WAYLAND_DISPLAY); empty when there is no runtime folder.
std::string CurrentScriptJumpSocket();

enum class ScriptJumpOutcome {
    NoWindow,  // nothing listens: start a window of our own
    Done,      // the running window shows the line
    Kept,      // the running window shows it once a question is answered: `message` says which
    Failed,    // the running window could not: `message` says why
};

struct ScriptJumpAnswer {
    ScriptJumpOutcome outcome = ScriptJumpOutcome::NoWindow;
    std::string message;
};

// The answer as the window sends it (Done, Kept or Failed; a line break in the message becomes a
// space), and as the caller reads it: anything else is a window that did not answer.
std::string EncodeScriptJumpAnswer(const ScriptJumpAnswer& answer);
ScriptJumpAnswer DecodeScriptJumpAnswer(std::string_view bytes);

// Asks the window listening at `socketPath`, waiting at most `timeoutMs` for its answer. A socket
// that nobody answers on, or that another user owns, is no window.
ScriptJumpAnswer AskRunningWindow(const std::string& socketPath, const ScriptJumpRequest& request,
                                  int timeoutMs = 5000);

}  // namespace pellomir
