#include "app/scene/ScriptCheck.h"

#include <algorithm>
#include <array>

#include "app/scene/ControlPictures.h"
#include "app/scene/ScriptDocument.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "formats/Dtx.h"
#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "scenario/Characters.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace messages {
inline constexpr const char* TextNotShown = "the dialogue window does not show all of the text: %d lines, %s";
inline constexpr const char* CannotHold = "the %s holds %s, which Shift-JIS cannot hold: the game cannot show it";
inline constexpr const char* LooksLikeBackground =
    "the line looks like a background command but is skipped: a background command reads bg,MAP,X,Y";
inline constexpr const char* StrayBeforeBackground =
    "the line looks like a background command but is skipped: “%s” stands before bg";
inline constexpr const char* BareCr =
    "the script's lines end in CR alone, so it is read as one line: save it with LF or CR LF line ends";
inline constexpr const char* FullWidth =
    "the line looks like a %s command but is skipped: “%s” is full-width; write the command's digits, "
    "commas and bg in ASCII";
}  // namespace messages

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where a line's command and its fields begin in the line's bytes, the blanks around the line and
// a CR before its LF left out, as the reader leaves them out. Commas are the same byte in both
// encodings and never inside a character, so the fields are found on the bytes.
struct LineShape {
    size_t begin = 0;  // the command's first byte
    size_t end = 0;
    std::array<size_t, 4> fields{};  // the first byte of each field; fields past `count` at `end`
    size_t count = 0;
    size_t commas = 0;  // in the whole command
};

LineShape ShapeOf(std::string_view bytes)
{
    LineShape shape;
    size_t end = bytes.size();
    if (end < kMaxScriptLineBytes && end > 0 && bytes[end - 1] == '\r') --end;  // a cut line keeps it
    size_t begin = 0;
    while (begin < end && IsScriptBlank(bytes[begin])) ++begin;
    while (end > begin && IsScriptBlank(bytes[end - 1])) --end;
    shape.begin = begin;
    shape.end = end;
    shape.fields.fill(end);
    shape.fields[0] = begin;
    shape.count = 1;
    for (size_t at = begin; at < end; ++at) {
        if (bytes[at] != ',') continue;
        ++shape.commas;
        if (shape.count < 4) shape.fields[shape.count++] = at + 1;
    }
    return shape;
}

int64_t Column(size_t offset)
{
    return static_cast<int64_t>(offset) + 1;
}

// The length of the character at bytes[at] and whether the encoding has it.
size_t CharacterAt(std::string_view bytes, size_t at, ScriptEncoding encoding, bool& valid)
{
    if (encoding == ScriptEncoding::ShiftJis) {
        const auto b = static_cast<uint8_t>(bytes[at]);
        const size_t length = IsCp932LeadByte(b) && at + 1 < bytes.size() ? 2 : 1;
        valid = Cp932ToUtf8(bytes.substr(at, length)).find(kUtf8Replacement) == std::string::npos;
        return length;
    }
    size_t matched = 0;
    bool cut = false;
    const size_t length = Utf8SequenceAt(bytes, at, matched, cut);
    valid = length > 0;
    return valid ? length : 1;
}

// Where the reader's complaint about a line points: past the cap for a cut line, else its first
// NUL, else its first byte the encoding does not have.
int64_t ProblemColumn(std::string_view bytes, ScriptEncoding encoding)
{
    if (bytes.size() >= kMaxScriptLineBytes) return Column(kMaxScriptLineBytes);
    const LineShape shape = ShapeOf(bytes);
    const std::string_view command = bytes.substr(0, shape.end);
    if (const size_t nul = command.find('\0', shape.begin); nul != std::string_view::npos) return Column(nul);
    for (size_t at = shape.begin; at < shape.end;) {
        bool valid = true;
        const size_t length = CharacterAt(command, at, encoding, valid);
        if (!valid) return Column(at);
        at += length;
    }
    return Column(shape.begin);
}

// A command that does not parse and whose fault no field holds is at fault as a whole.
int64_t WholeCommandAt(const LineShape& shape, size_t at)
{
    return at == shape.begin ? static_cast<int64_t>(shape.end - shape.begin) : 0;
}

// The first field from `first` to `last` whose number does not convert; the command's start when
// they all do.
size_t FirstBadNumber(std::string_view bytes, const LineShape& shape, size_t first, size_t last)
{
    for (size_t field = first; field <= last && field < shape.count; ++field) {
        const size_t stop = field + 1 < shape.count ? shape.fields[field + 1] - 1 : shape.end;
        int32_t value = 0;
        if (!TryStrToInt(bytes.substr(shape.fields[field], stop - shape.fields[field]), value))
            return shape.fields[field];
    }
    return shape.begin;
}

uint32_t CodePointOf(std::string_view character)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(character[i])); };
    switch (character.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return 0xFFFD;
    }
}

// Characters that show as nothing, or turn the text around them: named by their code point only.
bool IsInvisible(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xAD || code == 0x61C || code == 0x180E
        || (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E)
        || (code >= 0x2060 && code <= 0x206F) || (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF
        || (code >= 0xFFF9 && code <= 0xFFFB) || (code >= 0xE0000 && code <= 0xE0FFF);
}

// A skipped line with the full-width forms of what a command is written with (digits, letters,
// comma, plus, minus, the ideographic space) made ASCII, and where the first such form was.
struct AsciiForms {
    std::string bytes;
    std::vector<size_t> source;  // for each byte of `bytes`, its offset in the line
    size_t firstWide = std::string_view::npos;
    size_t wideLength = 0;
};

// The ASCII form of a full-width character, or 0.
char AsciiOfWide(std::string_view character, ScriptEncoding encoding)
{
    const auto b = [&](size_t i) { return static_cast<uint8_t>(character[i]); };
    if (encoding == ScriptEncoding::ShiftJis) {
        // Row 1 holds the space and the signs, row 3 the digits and letters.
        if (character.size() != 2) return 0;
        if (b(0) == 0x81) {
            switch (b(1)) {
            case 0x40: return ' ';
            case 0x43: return ',';
            case 0x7B: return '+';
            case 0x7C: return '-';
            default: return 0;
            }
        }
        if (b(0) != 0x82) return 0;
        if (b(1) >= 0x4F && b(1) <= 0x58) return static_cast<char>('0' + (b(1) - 0x4F));
        if (b(1) >= 0x60 && b(1) <= 0x79) return static_cast<char>('A' + (b(1) - 0x60));
        if (b(1) >= 0x81 && b(1) <= 0x9A) return static_cast<char>('a' + (b(1) - 0x81));
        return 0;
    }
    if (character.size() != 3) return 0;
    const uint32_t code = CodePointOf(character);
    if (code == 0x3000) return ' ';
    if (code < 0xFF01 || code > 0xFF5E) return 0;
    const char ascii = static_cast<char>(code - 0xFEE0);
    const bool wanted = IsDigit(ascii) || (ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z')
        || ascii == ',' || ascii == '+' || ascii == '-';
    return wanted ? ascii : 0;
}

AsciiForms AsciiFormsOf(std::string_view bytes, ScriptEncoding encoding)
{
    AsciiForms forms;
    forms.bytes.reserve(bytes.size());
    forms.source.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        size_t length = 1;
        const auto b = static_cast<uint8_t>(bytes[at]);
        if (encoding == ScriptEncoding::ShiftJis) {
            if (IsCp932LeadByte(b) && at + 1 < bytes.size()) length = 2;
        } else if (b >= 0x80) {
            size_t matched = 0;
            bool cut = false;
            length = std::max<size_t>(1, Utf8SequenceAt(bytes, at, matched, cut));
        }
        const std::string_view character = bytes.substr(at, length);
        if (const char ascii = length > 1 ? AsciiOfWide(character, encoding) : 0) {
            if (forms.firstWide == std::string_view::npos) {
                forms.firstWide = at;
                forms.wideLength = length;
            }
            forms.bytes += ascii;
            forms.source.push_back(at);
        } else {
            forms.bytes.append(character);
            forms.source.insert(forms.source.end(), length, at);
        }
        at += length;
    }
    return forms;
}

std::string Decoded(std::string_view bytes, ScriptEncoding encoding)
{
    return encoding == ScriptEncoding::ShiftJis ? Cp932ToUtf8(bytes) : SanitizeUtf8(bytes);
}

// bg, blanks or nothing, then a number: a background command without its first comma.
bool IsBackgroundWithoutComma(std::string_view command)
{
    if (command.size() < 3 || (command[0] != 'b' && command[0] != 'B') || (command[1] != 'g' && command[1] != 'G'))
        return false;
    size_t at = 2;
    while (at < command.size() && IsScriptBlank(command[at])) ++at;
    if (at < command.size() && (command[at] == '+' || command[at] == '-')) ++at;
    return at < command.size() && IsDigit(command[at]);
}

void AddFinding(LineCheck& check, FindingSeverity severity, int64_t column, std::string message, int64_t length = 0)
{
    check.findings.push_back({severity, column, std::move(message), length});
}

// A character or two that do not belong before a background command ("1bg,900,14000,5000",
// a key pressed with the line's start): where the command starts after them, or 0.
size_t StrayBeforeBackground(std::string_view line)
{
    for (size_t at = 1; at <= 2 && at < line.size(); ++at) {
        if (IsScriptBlank(line[at - 1]) || line[at - 1] == ',') return 0;
        if (ClassifyScriptLine(line.substr(at)) == ScriptLineKind::Background) return at;
    }
    return 0;
}

// A skipped line that a writer most likely meant as a command.
void CheckLookAlike(std::string_view bytes, ScriptEncoding encoding, LineCheck& check)
{
    const LineShape shape = ShapeOf(bytes);
    const std::string_view line = bytes.substr(shape.begin, shape.end - shape.begin);
    const bool mayBeWide = !IsAscii(line);
    if (!mayBeWide) {
        if (const size_t stray = StrayBeforeBackground(line)) {
            AddFinding(check, FindingSeverity::Warning, Column(shape.begin),
                       Format(messages::StrayBeforeBackground, ShowControlCharacters(line.substr(0, stray)).c_str()),
                       static_cast<int64_t>(stray));
            check.text.assign(line);
            return;
        }
    }
    if (!mayBeWide && (line.empty() || (line[0] != 'b' && line[0] != 'B'))) return;
    if (encoding == ScriptEncoding::Detect) encoding = IsValidUtf8(line) ? ScriptEncoding::Utf8 : ScriptEncoding::ShiftJis;

    AsciiForms forms;
    if (mayBeWide) forms = AsciiFormsOf(line, encoding);
    else forms.bytes.assign(line);
    // The ideographic space counts as a blank here, so it is trimmed as the reader trims blanks.
    size_t begin = 0, end = forms.bytes.size();
    while (begin < end && IsScriptBlank(forms.bytes[begin])) ++begin;
    while (end > begin && IsScriptBlank(forms.bytes[end - 1])) --end;
    const std::string_view ascii = std::string_view(forms.bytes).substr(begin, end - begin);

    const ScriptLineKind meant = forms.firstWide != std::string_view::npos ? ClassifyScriptLine(ascii)
                                                                             : ScriptLineKind::Other;
    if (meant != ScriptLineKind::Other) {
        const std::string wide = Decoded(line.substr(forms.firstWide, forms.wideLength), encoding);
        AddFinding(check, FindingSeverity::Warning, Column(shape.begin + forms.firstWide),
                   Format(messages::FullWidth, meant == ScriptLineKind::Background ? "background" : "dialogue",
                          wide.c_str()));
    } else if (IsBackgroundWithoutComma(ascii)) {
        const size_t afterBg = begin + 2;
        const size_t offset = mayBeWide ? forms.source[afterBg] : afterBg;
        AddFinding(check, FindingSeverity::Warning, Column(shape.begin + offset), messages::LooksLikeBackground);
    } else {
        return;
    }
    check.text = Decoded(line, encoding);
}

// A character of a UTF-8 line's name or text that the game's Shift-JIS cannot hold, and where.
void CheckHoldable(const char* what, const std::string& value, std::string_view bytes, size_t fieldBegin,
                   size_t fieldEnd, LineCheck& check)
{
    const std::string character = FirstCharacterOutsideCp932(value);
    if (character.empty()) return;
    const size_t found = bytes.substr(0, fieldEnd).find(character, fieldBegin);
    const size_t at = found != std::string_view::npos ? found : fieldBegin;
    const uint32_t code = CodePointOf(character);
    const std::string shown =
        IsInvisible(code) ? Format("U+%04X", code) : Format("“%s” (U+%04X)", character.c_str(), code);
    AddFinding(check, FindingSeverity::Warning, Column(at), Format(messages::CannotHold, what, shown.c_str()),
               found != std::string_view::npos ? static_cast<int64_t>(character.size()) : 0);
}

}  // namespace

namespace {

// The warning of a script whose lines end in CR alone, which its reader takes as one line: for
// the first line when its bytes hold a CR that no LF follows, among the line's findings by column.
void AddBareCrFinding(int64_t number, std::string_view bytes, LineCheck& check)
{
    if (number != 1) return;
    for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1)) {
        if (at + 1 >= bytes.size() || bytes[at + 1] == '\n') continue;
        const int64_t column = Column(at);
        const auto after = std::find_if(check.findings.begin(), check.findings.end(), [&](const ScriptFinding& f) {
            return f.severity == FindingSeverity::Warning && f.column > column;
        });
        check.findings.insert(after, ScriptFinding{FindingSeverity::Warning, column, messages::BareCr, 1});
        return;
    }
}

}  // namespace

const ScriptFinding* LineCheck::Error() const
{
    for (const ScriptFinding& finding : findings)
        if (finding.severity == FindingSeverity::Error) return &finding;
    return nullptr;
}

int64_t LineCheck::Warnings() const
{
    return std::count_if(findings.begin(), findings.end(),
                         [](const ScriptFinding& finding) { return finding.severity == FindingSeverity::Warning; });
}

ScriptChecker::ScriptChecker(SceneMaps& maps, Scenario& scenario, MeasureTextFit measure)
    : maps_(maps), scenario_(scenario), measure_(std::move(measure))
{
}

LineCheck ScriptChecker::Check(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding)
{
    LineCheck check = CheckCommand(line, bytes, encoding);
    AddBareCrFinding(line.number, bytes, check);
    return check;
}

LineCheck ScriptChecker::CheckCommand(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding)
{
    LineCheck check;
    if (line.kind == ScriptLineKind::Other) {
        CheckLookAlike(bytes, encoding, check);
        return check;
    }
    if (!line.problem.empty()) {
        AddFinding(check, FindingSeverity::Error, ProblemColumn(bytes, encoding), line.problem);
        return check;
    }
    if (line.kind == ScriptLineKind::Background) CheckBackground(line, bytes, check);
    else CheckDialogue(line, bytes, encoding, check);
    // The error first, the warnings in the order of the line.
    std::stable_sort(check.findings.begin(), check.findings.end(), [](const ScriptFinding& a, const ScriptFinding& b) {
        if (a.severity != b.severity) return a.severity == FindingSeverity::Error;
        return a.column < b.column;
    });
    return check;
}

void ScriptChecker::CheckBackground(const ScriptLine& line, std::string_view bytes, LineCheck& check)
{
    const LineShape shape = ShapeOf(bytes);
    BackgroundCommandArgs args;
    if (const auto failure = FailureOf([&] { args = ParseBackgroundCommand(line.text); })) {
        const bool shaped = shape.commas == 3 && bytes.substr(shape.begin, shape.fields[1] - 1 - shape.begin) == "bg";
        const size_t at = shaped ? FirstBadNumber(bytes, shape, 1, 3) : shape.begin;
        return AddFinding(check, FindingSeverity::Error, Column(at), *failure, WholeCommandAt(shape, at));
    }
    if (const auto failure = FailureOf([&] { check.background = maps_.BackgroundFor(args); }))
        return AddFinding(check, FindingSeverity::Error, Column(shape.fields[1]), *failure);
    // Drawn all the same, but the editor's view bars cannot reach it, so the window refuses it.
    if (std::string outside = ViewOutsideMap(*check.background->map, args.viewX, args.viewY); !outside.empty()) {
        const TD2m& map = *check.background->map;
        const int32_t rangeX = d2m::ViewRange(map.Width, map.Height).x;
        const bool xOutside = args.viewX < 0 || args.viewX > rangeX;
        AddFinding(check, FindingSeverity::Warning, Column(shape.fields[xOutside ? 2 : 3]), std::move(outside));
    }
}

void ScriptChecker::CheckDialogue(const ScriptLine& line, std::string_view bytes, ScriptEncoding encoding,
                                  LineCheck& check)
{
    const LineShape shape = ShapeOf(bytes);
    DialogueCommandArgs args;
    if (const auto failure = FailureOf([&] { args = ParseDialogueCommand(line.text); })) {
        const size_t at = shape.commas >= 3 ? FirstBadNumber(bytes, shape, 0, 1) : shape.begin;
        return AddFinding(check, FindingSeverity::Error, Column(at), *failure, WholeCommandAt(shape, at));
    }

    // What the game would show of the name and the text, whether or not it has the portrait.
    if (measure_ && !args.text.empty()) {
        const TextFit fit = measure_(args.text);
        if (fit.cutOff > 0 || fit.notShown > 0 || !fit.cutAtRight.empty()) {
            std::string beyond;
            if (!fit.cutAtRight.empty()) beyond = "the " + Ordinals(fit.cutAtRight) + " cut at the right";
            if (fit.cutOff > 0)
                beyond += (beyond.empty() ? "the " : ", the ") + Ordinal(fit.lines - fit.notShown) + " cut off";
            if (fit.notShown > 0) beyond += (beyond.empty() ? "" : ", ") + Format("%d not shown", fit.notShown);
            AddFinding(check, FindingSeverity::Warning, Column(shape.fields[3]),
                       Format(messages::TextNotShown, fit.lines, beyond.c_str()));
        }
    }
    // What a Shift-JIS line decodes to, Shift-JIS holds.
    if (encoding != ScriptEncoding::ShiftJis) {
        CheckHoldable("name", args.name, bytes, shape.fields[2], shape.fields[3], check);
        CheckHoldable("text", args.text, bytes, shape.fields[3], shape.end, check);
    }

    // The character, its portrait and the window's frame, as a drawing needs them.
    DialogueStepInput input;
    bool portrait = false;
    const auto failure = FailureOf([&] {
        input = DialogueInputFor(args, scenario_);
        portrait = true;
        scenario_.GetDtx(kDialogueFrameArchive).Images(kDialogueFrameImage);
    });
    if (!failure) {
        check.dialogue = std::move(input);
        return;
    }
    // A character number the list does not have is the first field's fault; what the portrait
    // lookup raises (the archive, the image, the NPC) the second's; the frame the whole line's.
    const size_t at = portrait                                ? shape.begin
        : CharacterIndexOf(args.charaNumber).has_value() ? shape.fields[1]
                                                         : shape.fields[0];
    AddFinding(check, FindingSeverity::Error, Column(at), *failure);
}

LineCheck ScriptChecker::CheckBytes(int64_t number, std::string_view bytes, ScriptEncoding encoding)
{
    // After an empty first line, so that the line is read as any later line of a script: bytes
    // that would be a byte-order mark at the script's start are the line's own here.
    bytes = bytes.substr(0, bytes.find('\n'));
    MemoryStream stream;
    stream.Write("\n", 1);
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    // The script's encoding is told already: NUL bytes in this one line make it no UTF-16.
    ScriptReader reader(stream, encoding, kMaxScriptLineBytes, Utf16ByNulBytes::NotTold);
    ScriptLine line;
    reader.Next(line);
    if (!reader.Next(line)) line = ScriptLine{};
    line.number = number;
    return Check(line, reader.LineBytes(), reader.Encoding());
}

LineCheck ScriptChecker::CheckDocumentLine(const ScriptDocument& document, size_t index)
{
    // The lines before a line matter to it only through the encoding they told, and the script's
    // encoding is what its first line above ASCII told; the lines before that one are ASCII,
    // which reads alike in every encoding. The reader gives a UTF-16 script's lines as UTF-8.
    // The reader keeps the CR of a CR LF with the line's bytes, and takes it away as a line end;
    // given without it, a line that ends in a CR of its own would lose that one instead.
    const ScriptEncoding encoding = document.Encoding();
    const auto number = static_cast<int64_t>(index) + 1;
    std::string bytes = IsUtf16(encoding) ? document.LineText(index) : std::string(document.LineBytes(index));
    if (document.EndsInCrLf(index)) bytes += '\r';
    return CheckBytes(number, bytes, encoding);
}

ScriptEncoding ScriptChecker::CheckScript(Stream& script, ScriptEncoding encoding, const LineSink& onLine)
{
    ScriptReader reader(script, encoding);
    ScriptLine line;
    while (reader.Next(line)) onLine(line, Check(line, reader.LineBytes(), reader.Encoding()));
    return reader.Encoding();
}

std::string ScriptEncodingName(ScriptEncoding encoding)
{
    switch (encoding) {
    case ScriptEncoding::ShiftJis: return "Shift-JIS";
    case ScriptEncoding::Utf8: return "UTF-8";
    case ScriptEncoding::Utf16Le: return "UTF-16LE";
    case ScriptEncoding::Utf16Be: return "UTF-16BE";
    case ScriptEncoding::Detect: break;
    }
    return "ASCII";
}

std::string NoSceneCommand(int64_t lines, ScriptEncoding encoding)
{
    return "has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT): "
        + (lines == 0 ? std::string("it is empty")
                      : Counted(lines, "line") + " read as " + ScriptEncodingName(encoding) + ", all skipped");
}

}  // namespace pellomir
