#pragma once

#include <QDialog>

#include <functional>

class QSpinBox;

namespace shell {

// The page layout, applied at once as a value changes: side margins and the widest line of
// the text column (pixels; 0 for no limit), the line spacing (percent of a line's height),
// blank lines between paragraphs, and full-width spaces before a paragraph that has none.
struct PageLayout
{
    int sideMargin = 4;
    int maxLineWidth = 0;
    int lineSpacing = 100;
    int paragraphGap = 0;
    int indent = 0;
};

class PageLayoutDialog : public QDialog
{
    Q_OBJECT

public:
    PageLayoutDialog(const PageLayout &layout, std::function<void(const PageLayout &)> apply, QWidget *parent);

    QSpinBox *sideMarginBox = nullptr;
    QSpinBox *maxLineWidthBox = nullptr;
    QSpinBox *lineSpacingBox = nullptr;
    QSpinBox *paragraphGapBox = nullptr;
    QSpinBox *indentBox = nullptr;

private:
    void Apply();

    std::function<void(const PageLayout &)> m_apply;
};

} // namespace shell
