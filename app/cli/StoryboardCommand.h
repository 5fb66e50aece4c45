// `pellomir storyboard SCRIPT [--game-dir DIR] --out FOLDER`: every scene of a writer's script drawn
// as `render` draws it, one PNG per scene named after its line (L00012.png), and a contact sheet,
// index.html, to page through them.
//
//   background line  -> the current background (black before the first one)
//   dialogue line    -> a scene: the current background with that dialogue
//   background line that no dialogue line follows before the next one or the end
//                    -> a scene of its own
//   anything else    -> skipped, counted
//
// A line that fails (a command that does not parse, a missing or damaged map or archive) is
// reported as SCRIPT:LINE: message and in the sheet, and the run goes on. A failed dialogue line
// does not hide the background it was meant for: that background gets its own scene. Which lines
// fail and which get warnings is the script checker's word (ScriptCheck); a warning is reported
// as SCRIPT:LINE:COLUMN: warning: message and on the line's card.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/scene/ScriptReader.h"
#include "platform/Error.h"

namespace pellomir {

struct StoryboardRequest {
    std::string script{};            // the script file; "-" standard input
    std::string gameDir{};           // the game folder (Map/ and TEX/ inside)
    std::string executableFolder{};  // where an npcdef.txt may replace the built-in table
    std::string outFolder{};         // made when missing; only the run's own files are replaced
    ScriptEncoding encoding = ScriptEncoding::Detect;
    bool progress = false;  // show "scenes done of total" on the message stream (a terminal)
    unsigned workers = 0;   // PNG encoders; 0: one per core
};

struct StoryboardResult {
    int64_t scenes = 0;
    int64_t skipped = 0;
    int64_t failed = 0;
    double seconds = 0;
    std::string encoding;  // "Shift-JIS", "UTF-8", "UTF-16LE", "UTF-16BE", or "ASCII" when no line told
    int64_t warnings = 0;  // the checker's, over all lines
};

// A run that SIGINT, SIGTERM or SIGHUP cut short: the pictures finished so far stay, no sheet and
// no temporary file is left. The message says how many scenes were written.
class StoryboardInterrupted : public Error {
public:
    StoryboardInterrupted(int signal, int64_t scenesWritten, const std::string& message);
    int Signal() const { return signal_; }
    int64_t ScenesWritten() const { return scenesWritten_; }

private:
    int signal_;
    int64_t scenesWritten_;
};

// Writes the pictures and the sheet; failed lines go to `messages` as SCRIPT:LINE: message, with
// control characters shown as pictures. SCRIPT "-" is standard input, read once. A rerun into the
// same folder removes the pictures an earlier run wrote there (their names and text chunks tell)
// that this one did not write. Raises Error, leaving no sheet, when the script cannot be read or
// has no scene command at all, the game folder does not exist or the folder cannot be written,
// and StoryboardInterrupted when a signal stops it.
StoryboardResult RunStoryboard(const StoryboardRequest& request, std::ostream& messages);

// "18 scenes, 15 skipped lines, 0 failed lines in 1.2 s: FOLDER/index.html"
std::string StoryboardSummary(const StoryboardResult& result, const std::string& outFolder);

// The command itself: 0 when every scene was drawn, 1 when a line failed or the run could not be
// made, 2 for a usage error.
int RunStoryboardCommand(int argc, char** argv);

}  // namespace pellomir
