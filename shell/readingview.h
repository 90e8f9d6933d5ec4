#pragma once

#include <QPlainTextEdit>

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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ApplyColumn();
    // Scrolls so that the line holding the document position is the top one.
    void ShowAtTop(int position);

    SpacedTextLayout *m_layout = nullptr;
    int m_sideMargin = 0;
    int m_maxLineWidth = 0;
    int m_shift = 0;
    bool m_rewrapping = false;
    QList<int> m_noteSigns;
};

} // namespace shell
