// `pellomir --script FILE[:LINE]` reaching a window that already runs: a text editor's key binding
// runs the program, which hands the request over a local socket to the running window and prints
// its answer. The socket lives in the user's runtime folder, one per display, and takes requests
// only from the user who owns it.
//
//   request:  "pellomir-script 1\n" LINE "\n" ABSOLUTE-PATH "\n"     (LINE 0: no line given)
//             [ "scene " ["follow "] ("saved" | "unsaved") "\n" BACKGROUND "\n" DIALOGUE "\n" ]
//   answer:   "ok\n"  |  "error " MESSAGE "\n"
//
// The scene part comes from a text editor that holds the script (the language server): the
// line's scene as the editor's text has it, the last background command at or above the line and
// the line's dialogue command (either may be empty), and whether that text is the file's. A
// scene that follows the editor's cursor moves a running window only: it starts none, and the
// windows are not raised, so the keyboard stays with the text editor.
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
// The largest line a request carries.
inline constexpr int64_t kMaxScriptJumpLine = 1'000'000'000;

// A line's scene as a text editor holds it.
struct ScriptJumpScene {
    std::string background;  // "bg,MAP,X,Y", or empty for none
    std::string dialogue;    // "CHARA,IMAGE,NAME,TEXT", or empty for none
    bool saved = true;       // whether the editor's text is the file's
    bool follow = false;     // following the editor's cursor: no window started, none raised
};

struct ScriptJumpRequest {
    std::string path;  // absolute
    int64_t line = 0;  // 1-based; 0 when none was given
    std::optional<ScriptJumpScene> scene = std::nullopt;
};

// Why a request cannot be carried (a path that is not absolute or holds a line break or a NUL, a
// line out of range, a command with a line break, too many bytes), or empty when it can.
std::string ScriptJumpProblem(const ScriptJumpRequest& request);

std::string EncodeScriptJump(const ScriptJumpRequest& request);
// nullopt for anything but one well-formed request (the bytes of one connection, all of them).
std::optional<ScriptJumpRequest> DecodeScriptJump(std::string_view bytes);

// "FILE:LINE" or "FILE" as given on the command line: a trailing ":DIGITS" is the line (so a file
// name with a colon inside still works); a relative FILE is taken from `currentFolder`.
ScriptJumpRequest ParseScriptArgument(std::string_view argument, const std::string& currentFolder);

// The socket for this user and display: RUNTIME/pellomir-DISPLAY.socket, the display name reduced
// to letters, digits, '.', '-' and '_'. `runtimeFolder` is $XDG_RUNTIME_DIR, a folder only the
// user can enter; empty when there is none, and then there is no socket (empty result).
std::string ScriptJumpSocketPath(const std::string& runtimeFolder, const std::string& display);

// The folder of the socket when there is no runtime folder: TEMP/pellomir-UID in the system's
// temporary folder, made (mode 0700) when missing, as single-instance programs keep theirs; taken
// only when it is a folder (not a link) that the user owns and nobody else may enter. Empty when
// it is not so: then there is no socket.
std::string PrivateTemporaryFolder(const std::string& temporaryFolder);

// The folder of this process's socket: $XDG_RUNTIME_DIR, else the private temporary folder in
// $TMPDIR (else /tmp).
std::string ScriptJumpFolder();

// The socket of this process's user and display, in ScriptJumpFolder(), from $DISPLAY (else
// $WAYLAND_DISPLAY); empty when there is no folder for it.
std::string CurrentScriptJumpSocket();

enum class ScriptJumpOutcome {
    NoWindow,  // nothing listens: start a window of our own
    Done,      // the running window shows the line
    Failed,    // the running window could not: `message` says why
};

struct ScriptJumpAnswer {
    ScriptJumpOutcome outcome = ScriptJumpOutcome::NoWindow;
    std::string message;
};

// Asks the window listening at `socketPath`, waiting at most `timeoutMs` for its answer. A socket
// that nobody answers on, or that another user owns, is no window.
ScriptJumpAnswer AskRunningWindow(const std::string& socketPath, const ScriptJumpRequest& request,
                                  int timeoutMs = 5000);

}  // namespace pellomir
