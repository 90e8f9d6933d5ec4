#include "readingview.h"

#include "spacedtextlayout.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace shell {

ReadingView::ReadingView(const QString &text, QWidget *parent) : QPlainTextEdit(parent)
{
    auto *document = new QTextDocument(this);
    m_layout = new SpacedTextLayout(document);
    document->setDocumentLayout(m_layout);
    document->setDefaultFont(font());
    m_layout->setPaintDevice(viewport());
    setDocument(document);
    setPlainText(text);
}

void ReadingView::SetLineSpacing(int percent)
{
    const int before = m_layout->LineSpacing();
    m_layout->SetLineSpacing(percent);
    if (m_layout->LineSpacing() == before)
        return;
    // The view hears of the new heights with the document's size.
    Q_EMIT m_layout->documentSizeChanged(m_layout->documentSize());
    viewport()->update();
}

int ReadingView::LineSpacing() const
{
    return m_layout->LineSpacing();
}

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
