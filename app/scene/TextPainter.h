// Text on the 16-bit preview: the outlined speaker name and the shadowed dialogue text.
//
// Qt 6.4 draws non-anti-aliased glyphs wrongly straight onto Format_RGB16, so the text goes onto
// a 32-bit copy of the surface (of the band of rows it can touch) that is converted back
// afterwards; RGB565 -> RGB32 -> RGB565 returns every pixel the text did not touch unchanged.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

namespace pellomir {

class Surface16;

// The dialogue face, "ＭＳ ゴシック" at 11 pt (15 px at 96 dpi). Linux has no such face; a
// metric-compatible Japanese monospace stands in, drawn without anti-aliasing so the outline and
// the shadow stay crisp as on a 16-bit screen.
QFont DialogueFont(bool bold);

// The dialogue text's rectangle: lines start 15 px apart from its top, and it shows 70 rows.
inline constexpr int kDialogueTextWidth = 757;
inline constexpr int kDialogueTextHeight = 70;
inline constexpr int kDialogueLineHeight = 15;

// One line of a dialogue text as the preview lays it out.
struct DialogueTextLine {
    QString text;
    bool cutAtRight = false;  // wider than the rectangle: what lies past its right edge is not shown
    int fitting = 0;          // the characters of `text` (UTF-16 units) inside the rectangle
};

// The lines of a text (lines separated by CR LF) as the preview lays them out in a rectangle
// `width` pixels wide: each line break starts a new line, a line too long breaks between words,
// an empty line is a line. A word is never broken: one wider than the rectangle (a run of
// letters or digits without a space) has a line of its own and runs past the right edge, where
// the drawing cuts it, as the game cuts it; Japanese text breaks between its characters. At most
// `maxLines`. The drawing and the text check both lay text out with this one function.
std::vector<DialogueTextLine> DialogueTextLines(const QString& text, int width = kDialogueTextWidth,
                                               int maxLines = std::numeric_limits<int>::max());

// Draws `name` (one line, unclipped) in white at (12, 388), outlined in black.
// Draws `text` (lines separated by CR LF, wrapped between words) in white into the rectangle
// (20, 408)-(777, 478), with a black shadow. An empty string draws nothing.
// Only the band of rows the texts can touch goes through the 32-bit copy: the rows from the top of
// the name's outlines or of the text rectangle down. A storyboard draws hundreds of scenes, and
// the whole surface would cost it a fifth of its time.
void DrawDialogueTexts(Surface16& surface, const QString& name, const QString& text);

// The same through the rows from `firstRow` down; with 0, the whole surface, as the tests'
// reference for the band.
void DrawDialogueTexts(Surface16& surface, const QString& name, const QString& text, int firstRow);

}  // namespace pellomir
