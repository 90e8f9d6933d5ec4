/*
 * Edits the page layout in five spin boxes and hands the complete layout to the callback at each
 * change of a value, so there is nothing left to confirm or undo when the dialog closes.
 */
#include "pagelayoutdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace shell {

using namespace Qt::StringLiterals;

PageLayoutDialog::PageLayoutDialog(const PageLayout &layout, std::function<void(const PageLayout &)> apply,
                                   QWidget *parent)
    : QDialog(parent), m_apply(std::move(apply))
{
    setObjectName(u"pageLayoutDialog"_s);
    setWindowTitle(u"版式"_s);
    const auto box = [this](const QString &name, int minimum, int maximum, int value, const QString &suffix) {
        auto *spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(minimum, maximum);
        // Must follow setRange(): a new spin box ends at 99, so a line spacing of 150 set first
        // would be clamped.
        spin->setValue(value);
        spin->setSuffix(suffix);
        // Connected after setValue(), because Apply() reads all five boxes and the later ones are
        // still null while the first are being made.
        connect(spin, &QSpinBox::valueChanged, this, &PageLayoutDialog::Apply);
        return spin;
    };
    sideMarginBox = box(u"sideMarginBox"_s, 0, 400, layout.sideMargin, u" 像素"_s);
    maxLineWidthBox = box(u"maxLineWidthBox"_s, 0, 4000, layout.maxLineWidth, u" 像素"_s);
    // Shown in place of the number at the box's minimum, here 0.
    maxLineWidthBox->setSpecialValueText(u"不限"_s);
    maxLineWidthBox->setSingleStep(20);
    lineSpacingBox = box(u"lineSpacingBox"_s, 100, 300, layout.lineSpacing, u" %"_s);
    lineSpacingBox->setSingleStep(10);
    paragraphGapBox = box(u"paragraphGapBox"_s, 0, 3, layout.paragraphGap, u" 行"_s);
    indentBox = box(u"indentBox"_s, 0, 4, layout.indent, u" 字"_s);
    indentBox->setSpecialValueText(u"照原书"_s);
    auto *form = new QFormLayout(this);
    form->addRow(u"两侧边距："_s, sideMarginBox);
    form->addRow(u"最大行宽（居中）："_s, maxLineWidthBox);
    form->addRow(u"行距："_s, lineSpacingBox);
    form->addRow(u"段间空行："_s, paragraphGapBox);
    form->addRow(u"首行缩进："_s, indentBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    form->addRow(buttons);
}

void PageLayoutDialog::Apply()
{
    // The values are matched by position and all are ints, so a swapped pair would still compile.
    m_apply({sideMarginBox->value(), maxLineWidthBox->value(), lineSpacingBox->value(), paragraphGapBox->value(), indentBox->value()});
}

} // namespace shell
