/*
 * Wraps text with QTextLayout, keeps the lines whose top lies inside the box, and shortens the
 * last of them when text is left over. fittedLines() and draw() both take their lines from
 * layoutLines(), so the texts one returns are those the other paints. An empty text or box gives
 * no lines and draws nothing.
 */
#include "skin/skintext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace SkinText {

namespace {

const QChar kEllipsis(0x2026);

struct Line
{
    QString text;
    qreal top = 0;
    qreal height = 0;
};

QList<Line> layoutLines(const QString& source, const QFont& font, const QSize& size)
{
    QList<Line> lines;
    if (source.isEmpty() || size.isEmpty())
        return lines;
    QString text = source;
    // QTextLayout breaks a line at the Unicode line separator, not at '\n'. The swap is one
    // character for one, so the positions it reports still fit the string.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool remains = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(size.width());
        if (y >= size.height()) {
            remains = true;
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        // Spaces where a line wraps hang past the box; they are not shown.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        lines.append({shown, y, line.height()});
        y += line.height();
    }
    layout.endLayout();

    if (remains && !lines.isEmpty()) {
        // Text remains below the box: the last shown line gives up its end to an ellipsis.
        const QFontMetricsF metrics(font);
        QString last = lines.last().text.trimmed();
        // Measured with the ellipsis attached, so both fit together. If even the ellipsis alone is
        // too wide, the loop stops at an empty text.
        while (!last.isEmpty() && metrics.horizontalAdvance(last + kEllipsis) > size.width())
            last.chop(1);
        lines.last().text = last + kEllipsis;
    }
    return lines;
}

} // namespace

QStringList fittedLines(const QString& text, const QFont& font, const QSize& size)
{
    QStringList out;
    for (const Line& line : layoutLines(text, font, size))
        out.append(line.text);
    return out;
}

void draw(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
          const QColor& colour, Qt::Alignment horizontal)
{
    const QList<Line> lines = layoutLines(text, font, box.size());
    if (lines.isEmpty())
        return;
    painter.save();
    // Intersecting keeps a clip the caller has already set.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(colour);
    for (const Line& line : lines) {
        const QRectF lineBox(box.left(), box.top() + line.top, box.width(), line.height);
        painter.drawText(lineBox, int(horizontal) | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
    painter.restore();
}

QFont arialFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace SkinText
