#pragma once

#include <QPlainTextEdit>

class QScrollBar;

namespace shell {

class SpacedTextLayout;

// The text view: a read-only plain-text view whose text stands in a column, with a margin on
// either side and, when a maximum line width is set, centred in the view, its lines spaced
// as set. When the column's width changes and the lines wrap anew, the text at the top stays
// in the top line.
class ReadingView : public QPlainTextEdit
{
    Q_OBJECT

public:
    ReadingView(const QString &text, QWidget *parent);

    // sideMargin: pixels on either side (0 to 400); maxLineWidth: the widest the column may be,
    // in pixels (0: as wide as the view allows).
    void SetColumn(int sideMargin, int maxLineWidth);
    // percent: the height a line takes, 100 (single) to 300, of its own height. The text is
    // laid out again; the caller restores the reading place.
    void SetLineSpacing(int percent);
    int LineSpacing() const;
    // Document positions where a note's sign is drawn (a mark's end); none clears them.
    void SetNoteSigns(const QList<int> &positions);
    const QList<int> &NoteSigns() const { return m_noteSigns; }
    // Shows the text moved up by pixels (less than a line), as smooth scrolling between whole
    // lines needs: the view itself scrolls by lines only. 0 shows it as laid out.
    void SetTextShift(int pixels);
    int TextShift() const { return m_shift; }

    // A chapter shown a window at a time: the scroll bar spans the whole chapter (its handle
    // stands at the top line's byte of it and is as long as the window's share), over the
    // view's own bar, which keeps scrolling the window. pageBytes 0: the view's own bar shows.
    void SetSpan(qint64 windowStart, qint64 windowEnd, qint64 pageBytes);
    // The byte of the chapter at the top line, where the spanning bar's handle stands.
    void SetSpanPosition(qint64 at);
    qint64 SpanPosition() const;
    bool Spanning() const;

Q_SIGNALS:
    // The reader moved the spanning bar to the byte of the chapter.
    void SpanMoved(qint64 at);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ApplyColumn();
    void PlaceSpanBar();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Scrolls so that the line holding the document position is the top one.
    void ShowAtTop(int position);

    SpacedTextLayout *m_layout = nullptr;
    int m_sideMargin = 0;
    int m_maxLineWidth = 0;
    int m_shift = 0;
    bool m_rewrapping = false;
    QList<int> m_noteSigns;
    QScrollBar *m_spanBar = nullptr;  // over the view's own bar while a chapter is spanned
    int m_spanShift = 0;              // the bar's units are bytes >> m_spanShift (an int holds them)
};

} // namespace shell
