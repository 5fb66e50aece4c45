// The storyboard's contact sheet, index.html: every scene's picture in script order with its line
// number and commands, the failed lines in place with their messages, and a summary on top. Plain
// HTML with inline CSS and no script, so it reads offline in any browser. Written as the run goes
// (a script of any length costs no memory here) under a temporary name, and renamed to its own
// only by Finish, so an interrupted run never leaves a sheet that looks complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/PendingFile.h"

namespace pellomir {

// A scene command as the script has it and as the editor writes it.
struct SheetCommand {
    int64_t line = 0;
    std::string written;  // the script's line, blanks trimmed
    std::string rebuilt;  // the command the composition rebuilt; shown too when it differs
};

struct SheetScene {
    int64_t line = 0;     // the scene's own line: its dialogue, or its background
    std::string picture;  // the picture's file name, beside the sheet
    bool hasBackground = false;
    SheetCommand background;
    int64_t failedBackgroundLine = 0;  // without a background: the failed line that meant to set one
    bool hasDialogue = false;
    SheetCommand dialogue;
    std::string speaker;  // the dialogue's name and text (lines separated by CR LF), for reading
    std::string speech;
    std::vector<std::string> warnings;  // the checker's warnings on the scene's own line
};

struct SheetSummary {
    std::string script;    // the script's path as given
    std::string encoding;  // "Shift-JIS", "UTF-8" or "ASCII"
    int64_t scenes = 0;
    int64_t skipped = 0;
    int64_t failed = 0;
    double seconds = 0;
    int64_t warnings = 0;
};

class ContactSheet {
public:
    // Starts the sheet at `path` (under a temporary name); raises "cannot write PATH: REASON".
    ContactSheet(std::string path, const std::string& script);
    ~ContactSheet();  // an unfinished sheet is removed
    ContactSheet(const ContactSheet&) = delete;
    ContactSheet& operator=(const ContactSheet&) = delete;

    void AddScene(const SheetScene& scene);
    void AddFailure(int64_t line, const std::string& text, const std::string& message,
                    const std::vector<std::string>& warnings = {});
    // A skipped line that has warnings (one that looks like a command): a card of its own.
    void AddSkipped(int64_t line, const std::string& text, const std::vector<std::string>& warnings);

    // Writes the summary, closes the file and gives it its name; raises "cannot write PATH: REASON".
    void Finish(const SheetSummary& summary);

private:
    void Write(const std::string& html);
    void NoteWarnings(int64_t line, const std::vector<std::string>& warnings);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    PendingFile file_;
    std::unique_ptr<std::FILE, Closer> out_;
    std::vector<int64_t> failedLines_;  // the first few, linked from the summary
    int writeError_ = 0;                // errno of the first failed write
    std::vector<int64_t> warnedLines_;
};

// Text made safe for HTML: control characters shown as ShowControlCharacters shows them, so a NUL
// or an escape byte in a script line stays visible, then markup characters escaped.
std::string EscapeHtml(const std::string& text);

// At most `maxBytes` of UTF-8 text, cut at a character boundary, with "…" when cut.
std::string Shortened(const std::string& text, size_t maxBytes);

}  // namespace pellomir
