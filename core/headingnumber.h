#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace core {

// The number a heading gives its chapter or volume, and the word that counts it: 第N章 (章回节
// 卷集部篇), "Chapter N" (unit 'C'), 卷N and "Volume N" / "Vol. N" (unit 卷, so that they run
// with 第N卷). N is written in Arabic or full-width digits, in Chinese numerals (零〇两 and the
// financial forms included) or, after an English word, in Roman numerals. number is -1 when
// the title holds none. 第N… may stand anywhere in the title; the other forms start it (after
// blanks).
struct HeadingNumber
{
    qint64 number = -1;
    QChar unit;

    bool operator==(const HeadingNumber &) const = default;
    bool IsNumbered() const { return number >= 0; }
};
HeadingNumber NumberOfHeading(const QString &title);

// Whether two heading lines (GBK) carry one number of one unit: the second is the first
// written again, however else its words differ.
bool SameHeadingNumber(QByteArrayView first, QByteArrayView second);

} // namespace core
