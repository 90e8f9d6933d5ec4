#pragma once

#include <QPlainTextEdit>

namespace shell {

// The text view: a read-only plain-text view whose text stands in a column, with a margin on
// either side and, when a maximum line width is set, centred in the view.
class ReadingView : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    // sideMargin: pixels on either side (0 to 400); maxLineWidth: the widest the column may be,
    // in pixels (0: as wide as the view allows).
    void SetColumn(int sideMargin, int maxLineWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyColumn();

    int m_sideMargin = 0;
    int m_maxLineWidth = 0;
};

} // namespace shell
