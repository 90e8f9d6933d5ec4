#pragma once

#include <QPlainTextDocumentLayout>

namespace shell {

// The plain-text layout with a line spacing: each line takes its own height times the
// spacing, the extra split above and below the line, so that wrapped lines of a paragraph
// and separate paragraphs stand equally far apart. At 100 % the lines stand exactly where
// the plain layout puts them. Every block the view asks about is spread once after the plain
// layout has placed its lines; the view scrolls by lines as before.
class SpacedTextLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // percent: 100 (single) to 300; values outside are brought into that range. The blocks
    // laid out so far are laid out again when next asked for.
    void SetLineSpacing(int percent);
    int LineSpacing() const { return m_percent; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;

private:
    int ExtraFor(qreal lineHeight) const;

    int m_percent = 100;
};

} // namespace shell
