// The one script checker: what keeps a line of a writer's script from giving its scene (errors),
// and what the game will show otherwise than the writer meant (warnings). `pellomir check`,
// `storyboard` and the script window all take their findings from it, so they agree on every line.
//
//   errors    the reader's (a line cut at the length cap, a NUL byte, bytes the encoding does not
//             have), a command that does not parse, a map that is not listed or does not load, a
//             character, image or NPC the game does not have, an archive or the dialogue window's
//             frame that does not load: exactly what stops `storyboard` drawing the line
//   warnings  a dialogue text the dialogue window cuts (at its bottom, or at its right edge a word
//             wider than the window) or does not show; a name or text holding a
//             character Shift-JIS cannot hold; a skipped line that looks like a command
//             (bg 100,1,2 / bg100,... / 1bg,... / full-width digits, commas or letters); a
//             first line holding a CR that no LF follows (a script whose lines end in CR alone,
//             which the reader takes as one line); a background
//             whose view point lies outside its map (drawn, but the window cannot show it)
//
// No Qt: laying text out in the window's font is handed in, so the fuzz target takes the checker
// alone. The game data is borrowed: whoever owns the maps and the scenario keeps what they loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/Preview.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptReader.h"

namespace pellomir {

class Scenario;
class ScriptDocument;
class Stream;

// The maps a reader of a whole script keeps loaded: a script that moves between a few maps (a
// dozen or two) reads each once; one that wanders over many keeps only these in memory, and never
// more than SceneMaps' bound in bytes, which is what holds the game's largest maps in check.
inline constexpr size_t kScriptKeptMaps = 32;

// "Shift-JIS", "UTF-8", "UTF-16LE", "UTF-16BE", or "ASCII" when no line told the encoding.
std::string ScriptEncodingName(ScriptEncoding encoding);

// Why a script gives no scene at all, as storyboard and check word it after the script's name:
// "has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT): 3 lines read as ASCII, all skipped".
std::string NoSceneCommand(int64_t lines, ScriptEncoding encoding);

enum class FindingSeverity { Error, Warning };

struct ScriptFinding {
    FindingSeverity severity = FindingSeverity::Warning;
    // 1-based, in bytes of the line as the file holds it (a byte-order mark is not part of the
    // first line); 1 when no better place is known.
    int64_t column = 1;
    std::string message;  // UTF-8; may quote the line, control characters and all
    // The bytes it covers from the column: a character, or the whole command when the command as
    // a whole is at fault; 0 when it names the field it starts in (to that field's end).
    int64_t length = 0;
};

// How a dialogue text fills the dialogue window, laid out as the preview lays it out.
struct TextFit {
    int lines = 0;     // lines the text fills
    int cutOff = 0;    // lines shown only in part at the window's bottom edge
    int notShown = 0;  // lines below the window
    std::vector<int> cutAtRight;  // the shown lines (1-based) holding a word wider than the window
    // The lines as the window lays them out (UTF-8, without their breaks), and of each the bytes
    // inside the window's width: all of them, but for a line cut at the right. Empty when the
    // measure does not tell them.
    std::vector<std::string> lineTexts;
    std::vector<size_t> fittingBytes;
};

// Lays out a text (lines separated by CR LF) in the dialogue window.
using MeasureTextFit = std::function<TextFit(const std::string& text)>;

// What the checker found on one line, and for a scene command without an error what it gives,
// ready to draw.
struct LineCheck {
    std::vector<ScriptFinding> findings;  // the error first (there is at most one), then warnings by column
    std::optional<LoadedBackground> background;  // a background line without an error
    std::optional<DialogueStepInput> dialogue;   // a dialogue line without an error
    std::string text;  // a skipped line with findings, decoded: what a sheet or window shows of it

    const ScriptFinding* Error() const;
    int64_t Warnings() const;
};

class ScriptChecker {
public:
    // Borrows `maps` and `scenario`, which must outlive the checker.
    ScriptChecker(SceneMaps& maps, Scenario& scenario, MeasureTextFit measure);

    // One line as ScriptReader gave it. `bytes` are the line's bytes as the reader read them
    // (ScriptReader::LineBytes()), `encoding` the reader's encoding after reading it.
    LineCheck Check(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding);

    // One line on its own (a line edited in a window), read as ScriptReader reads it in a script
    // of `encoding`: the encoding the script's earlier lines decided (ScriptReader::Encoding()
    // after them; Detect decides on this line). `bytes` hold no line end; what follows a LF is
    // ignored.
    LineCheck CheckBytes(int64_t number, std::string_view bytes, ScriptEncoding encoding);

    // Line `index` of a script held whole, as a read of the whole script finds it: a window
    // checks the lines it changed so, without reading the rest again.
    LineCheck CheckDocumentLine(const ScriptDocument& document, size_t index);

    // Every line of a script, from the stream's position to its end: `onLine` sees each line and
    // what was found on it. Returns the encoding the script was read in; raises the reader's
    // errors (a read error, a UTF-16 script).
    using LineSink = std::function<void(const ScriptLine& line, const LineCheck& check)>;
    ScriptEncoding CheckScript(Stream& script, ScriptEncoding encoding, const LineSink& onLine);

private:
    LineCheck CheckCommand(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding);
    void CheckBackground(const ScriptLine& line, std::string_view bytes, LineCheck& check);
    void CheckDialogue(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding, LineCheck& check);

    SceneMaps& maps_;
    Scenario& scenario_;
    MeasureTextFit measure_;
};

}  // namespace pellomir
