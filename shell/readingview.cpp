#include "readingview.h"

#include "spacedtextlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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

void ReadingView::SetSpan(qint64 windowStart, qint64 windowEnd, qint64 pageBytes)
{
    if (pageBytes <= 0) {
        if (m_spanBar)
            m_spanBar->hide();
        return;
    }
    if (!m_spanBar) {
        // A bar of its own laid over the view's: the view's keeps scrolling the window by
        // lines, as everything that reads or sets the place expects.
        QScrollBar *own = verticalScrollBar();
        m_spanBar = new QScrollBar(Qt::Vertical, own->parentWidget());
        m_spanBar->setObjectName(QStringLiteral("spanBar"));
        own->installEventFilter(this);
        connect(m_spanBar, &QScrollBar::actionTriggered, this, [this] {
            Q_EMIT SpanMoved(qint64(m_spanBar->sliderPosition()) << m_spanShift);
        });
    }
    m_spanShift = 0;
    while ((pageBytes >> m_spanShift) > (1 << 30))
        ++m_spanShift;
    const QSignalBlocker quiet(m_spanBar);
    const int window = int(qMax<qint64>(1, (windowEnd - windowStart) >> m_spanShift));
    m_spanBar->setRange(0, int(qMax<qint64>(0, (pageBytes >> m_spanShift) - window)));
    m_spanBar->setPageStep(window);
    m_spanBar->setSingleStep(qMax(1, window / 100));
    PlaceSpanBar();
    m_spanBar->show();
    m_spanBar->raise();
}

void ReadingView::SetSpanPosition(qint64 at)
{
    // The handle the reader holds stays where the reader holds it.
    if (!Spanning() || m_spanBar->isSliderDown())
        return;
    const QSignalBlocker quiet(m_spanBar);
    m_spanBar->setValue(int(at >> m_spanShift));
}

qint64 ReadingView::SpanPosition() const
{
    return Spanning() ? qint64(m_spanBar->value()) << m_spanShift : -1;
}

bool ReadingView::Spanning() const
{
    return m_spanBar && !m_spanBar->isHidden();
}

void ReadingView::PlaceSpanBar()
{
    if (m_spanBar)
        m_spanBar->setGeometry(verticalScrollBar()->geometry());
}

bool ReadingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalScrollBar() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceSpanBar();
    return QPlainTextEdit::eventFilter(watched, event);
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

void ReadingView::SetTextShift(int pixels)
{
    if (qMax(0, pixels) == m_shift)
        return;
    m_shift = qMax(0, pixels);
    ApplyColumn();
}

void ReadingView::resizeEvent(QResizeEvent *event)
{
    // The view keeps the number of its top line, which after a new wrap holds other text.
    // Margins set meanwhile resize the view once more, inside this call; the outer call keeps
    // the place.
    const bool outer = !m_rewrapping;
    const int top = outer && event->oldSize().width() != event->size().width()
                        ? cursorForPosition(QPoint(1, 1)).position() : -1;
    m_rewrapping = true;
    QPlainTextEdit::resizeEvent(event);
    ApplyColumn();
    if (outer)
        m_rewrapping = false;
    if (top >= 0)
        ShowAtTop(top);
}

void ReadingView::ShowAtTop(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return;
    // The view counts lines through the blocks' line counts as they stand, laid out or not;
    // only the block that holds the position needs its lines.
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    verticalScrollBar()->setValue(block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0));
}

void ReadingView::SetNoteSigns(const QList<int> &positions)
{
    m_noteSigns = positions;
    viewport()->update();
}

void ReadingView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_noteSigns.isEmpty())
        return;
    // A small dot at the top right of a note's last character, in the text's colour, so that
    // it shows in every theme without covering the text.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor colour = palette().color(QPalette::Text);
    colour.setAlpha(170);
    painter.setBrush(colour);
    const int size = qMax(4, fontMetrics().height() / 5);
    for (const int position : m_noteSigns) {
        QTextCursor cursor(document());
        cursor.setPosition(qBound(0, position, document()->characterCount() - 1));
        const QRect at = cursorRect(cursor);
        if (at.intersects(event->rect()))
            painter.drawEllipse(QRect(at.left() - size / 2, at.top(), size, size));
    }
}

void ReadingView::ApplyColumn()
{
    const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    // A margin never takes more than a third of the view; a narrow column is centred.
    int side = qMax(0, qMin(m_sideMargin, width / 3));
    if (m_maxLineWidth > 0 && width - 2 * side > m_maxLineWidth)
        side = (width - m_maxLineWidth) / 2;
    // The text moved up by a part of a line: the page stands higher by as much, its top under
    // the frame, so that the lines below still reach the bottom.
    if (viewportMargins() != QMargins(side, -m_shift, side, 0))
        setViewportMargins(side, -m_shift, side, 0);
}

} // namespace shell
