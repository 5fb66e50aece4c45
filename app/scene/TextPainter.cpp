#include "app/scene/TextPainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/scene/SurfaceImage.h"
#include "platform/Surface16.h"

namespace pellomir {

namespace {

struct TextDraw {
    int x;
    int y;
    Qt::GlobalColor color;
};

// The name: black one pixel to the right, above and below, then white two rows thick.
constexpr TextDraw kNameDraws[] = {
    {13, 387, Qt::black}, {13, 388, Qt::black}, {13, 389, Qt::black}, {13, 390, Qt::black},
    {12, 387, Qt::black}, {12, 389, Qt::black}, {12, 390, Qt::black},
    {12, 388, Qt::white}, {12, 389, Qt::white},
};

// The text: a black shadow one pixel to the right, above and below, then white.
// Each is the top-left of a formatting rectangle whose right edge is 777 and bottom edge 478.
constexpr TextDraw kTextDraws[] = {
    {21, 408, Qt::black}, {20, 407, Qt::black}, {20, 409, Qt::black}, {20, 408, Qt::white},
};
constexpr int kTextRight = 777;
constexpr int kTextBottom = 478;

// The game's face has cells exactly as tall as its size (15 px: ascent 13, descent 2), so lines
// follow each other every 15 px; the stand-in's own line height (16.1 px) would spread them.
int Ascent(const QPainter& painter)
{
    return qRound(QFontMetricsF(painter.font()).ascent());
}

int LineHeight(const QPainter& painter)
{
    return painter.font().pixelSize();
}

// One line with its top-left at (x, y), like a text-out with a top-left reference point.
void DrawLine(QPainter& painter, int x, int y, const QString& line)
{
    painter.drawText(QPoint(x, y + Ascent(painter)), line);
}

// Text into [left, right) x [top, bottom): lines as DialogueTextLines lays them out for the
// rectangle's width, each LineHeight below the one before, and nothing drawn outside the
// rectangle. Lines that would start below it are not laid out at all.
void DrawWrapped(QPainter& painter, const QRect& rect, const QString& text)
{
    const int lineHeight = LineHeight(painter);
    const int fitting = (rect.height() + lineHeight - 1) / lineHeight;
    painter.save();
    painter.setClipRect(rect);
    int y = rect.top();
    for (const DialogueTextLine& line : DialogueTextLines(text, rect.width(), fitting)) {
        DrawLine(painter, rect.left(), y, line.text);
        y += lineHeight;
    }
    painter.restore();
}

}  // namespace

std::vector<DialogueTextLine> DialogueTextLines(const QString& text, int width, int maxLines)
{
    std::vector<DialogueTextLine> lines;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QFont font = DialogueFont(false);
    const auto full = [&] { return lines.size() >= static_cast<size_t>(std::max(maxLines, 0)); };
    for (const QString& paragraph : normalised.split(u'\n')) {
        if (full()) break;
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && !full(); line = layout.createLine()) {
            line.setLineWidth(width);
            const bool cut = line.naturalTextWidth() > width;
            // A word cut at the right edge: the characters that end before the edge are shown whole.
            int fitting = line.textLength();
            if (cut) {
                int end = line.xToCursor(width, QTextLine::CursorOnCharacter);
                while (end > line.textStart() && line.cursorToX(end) > width) --end;
                fitting = end - line.textStart();
            }
            lines.push_back({paragraph.mid(line.textStart(), line.textLength()), cut,
                             std::clamp(fitting, 0, line.textLength())});
        }
        layout.endLayout();
    }
    return lines;
}

QFont DialogueFont(bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAGothic Mono")});
    font.setPixelSize(15);
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void DrawDialogueTexts(Surface16& surface, const QString& name, const QString& text, int firstRow)
{
    if (name.isEmpty() && text.isEmpty()) return;
    firstRow = std::clamp(firstRow, 0, surface.Height());
    const int rows = surface.Height() - firstRow;
    if (rows == 0) return;
    QImage canvas;
    ConvertToRgb32(surface, canvas, firstRow);
    {
        QPainter painter(&canvas);
        painter.translate(0, -firstRow);  // whole pixels: every glyph lands where it would on the whole surface
        if (!name.isEmpty()) {
            painter.setFont(DialogueFont(true));
            for (const TextDraw& draw : kNameDraws) {
                painter.setPen(draw.color);
                DrawLine(painter, draw.x, draw.y, name);
            }
        }
        if (!text.isEmpty()) {
            painter.setFont(DialogueFont(false));
            for (const TextDraw& draw : kTextDraws) {
                painter.setPen(draw.color);
                DrawWrapped(painter, QRect(QPoint(draw.x, draw.y), QPoint(kTextRight - 1, kTextBottom - 1)), text);
            }
        }
    }
    ConvertFromRgb32(canvas, surface, firstRow);
}

void DrawDialogueTexts(Surface16& surface, const QString& name, const QString& text)
{
    int firstRow = surface.Height();
    // The text is clipped to its rectangles.
    if (!text.isEmpty())
        for (const TextDraw& draw : kTextDraws) firstRow = std::min(firstRow, draw.y);
    if (!name.isEmpty()) {
        // The outlines of the shaped name (marks stacked above a letter included, which the font
        // metrics' rectangles leave out), from the baseline that DrawLine uses; a line's height
        // more leaves room for the hinting of the drawn glyphs.
        const QFont font = DialogueFont(true);
        QPainterPath outline;
        outline.addText(0, 0, font, name);
        const int ascent = qRound(QFontMetricsF(font).ascent());
        const int inkTop = static_cast<int>(std::floor(outline.boundingRect().top()));
        for (const TextDraw& draw : kNameDraws)
            firstRow = std::min(firstRow, draw.y + ascent + inkTop - font.pixelSize());
    }
    DrawDialogueTexts(surface, name, text, firstRow);
}

}  // namespace pellomir
