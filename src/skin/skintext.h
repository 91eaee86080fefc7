#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>

class QPainter;

// Text in a box, the way the skin shows titles and messages: wrapped at word boundaries (or
// anywhere in a word too long for a line), top-aligned, every line that starts inside the box
// shown and clipped to it, and an ellipsis at the end of the last shown line when text remains.
namespace SkinText {

// The lines that show in a box of `size`.
QStringList fittedLines(const QString& text, const QFont& font, const QSize& size);

void draw(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
          const QColor& colour, Qt::Alignment horizontal = Qt::AlignHCenter);

// "arial" at `pixelSize`, falling back to the generic sans-serif family (CJK glyphs come from
// the system's fallback fonts).
QFont arialFont(int pixelSize, bool bold);

} // namespace SkinText
