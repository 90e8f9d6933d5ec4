#include "spacedtextlayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace shell {

void SpacedTextLayout::SetLineSpacing(int percent)
{
    percent = qBound(100, percent, 300);
    if (percent == m_percent)
        return;
    m_percent = percent;
    // Marking the whole text changed drops every block's layout.
    document()->markContentsDirty(0, document()->characterCount());
}

int SpacedTextLayout::ExtraFor(qreal lineHeight) const
{
    // Whole pixels keep the glyphs on the pixel grid; at least one, so that a spread block
    // is told from a plain one by its first line standing below the block's top.
    return qMax(1, int(std::lround(lineHeight * (m_percent - 100) / 100.0)));
}

QRectF SpacedTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (m_percent == 100 || !block.isVisible())
        return rect;
    QTextLayout *layout = block.layout();
    const int lines = layout->lineCount();
    if (lines == 0)
        return rect;
    // The plain layout puts the first line at the block's top.
    const bool spread = layout->lineAt(0).y() > 0;
    qreal added = 0;
    int lastExtra = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout->lineAt(i);
        lastExtra = ExtraFor(line.height());
        if (!spread)
            line.setPosition(QPointF(line.x(), line.y() + added + (lastExtra - lastExtra / 2)));
        added += lastExtra;
    }
    if (!spread)
        rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    // The block ends half an extra below its last line.
    rect.setHeight(rect.height() + lastExtra / 2);
    return rect;
}

} // namespace shell
