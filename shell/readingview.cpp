#include "readingview.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace shell {

void ReadingView::SetColumn(int sideMargin, int maxLineWidth)
{
    m_sideMargin = qBound(0, sideMargin, 400);
    m_maxLineWidth = qMax(0, maxLineWidth);
    ApplyColumn();
}

void ReadingView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    ApplyColumn();
}

void ReadingView::ApplyColumn()
{
    const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    // A margin never takes more than a third of the view; a narrow column is centred.
    int side = qMax(0, qMin(m_sideMargin, width / 3));
    if (m_maxLineWidth > 0 && width - 2 * side > m_maxLineWidth)
        side = (width - m_maxLineWidth) / 2;
    if (viewportMargins() != QMargins(side, 0, side, 0))
        setViewportMargins(side, 0, side, 0);
}

} // namespace shell
