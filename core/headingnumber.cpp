#include "headingnumber.h"

#include "codepage.h"

#include <QRegularExpression>

namespace core {

using namespace Qt::StringLiterals;

namespace {

// The value of a run of Chinese numerals: 十二 12, 一百零五 105, 两千 2000, 壹佰 100.
qint64 ChineseValue(QStringView digits)
{
    static const QString units = u"十百千拾佰仟"_s;
    qint64 total = 0;
    qint64 section = 0;
    qint64 digit = -1;
    for (const QChar c : digits) {
        const int d = u"零一二三四五六七八九"_s.indexOf(c);
        const int f = u"〇壹贰叁肆伍陆柒捌玖"_s.indexOf(c);
        if (d >= 0 || f >= 0) {
            digit = qMax(d, f);
        } else if (c == u'两') {
            digit = 2;
        } else if (const int u = units.indexOf(c); u >= 0) {
            const qint64 scale = u % 3 == 0 ? 10 : u % 3 == 1 ? 100 : 1000;
            section += (digit < 0 ? 1 : digit) * scale;
            digit = -1;
        } else if (c == u'万') {
            total = (section + qMax<qint64>(digit, 0)) * 10000;
            section = 0;
            digit = -1;
        } else {
            return -1;
        }
    }
    return total + section + qMax<qint64>(digit, 0);
}

// XII 12, iv 4; -1 for letters that are no Roman number.
qint64 RomanValue(QStringView letters)
{
    qint64 total = 0;
    qint64 previous = 0;
    for (qsizetype i = letters.size() - 1; i >= 0; --i) {
        const int at = u"ivxlcdm"_s.indexOf(letters[i].toLower());
        if (at < 0)
            return -1;
        static constexpr qint64 values[] = {1, 5, 10, 50, 100, 500, 1000};
        const qint64 value = values[at];
        total += value < previous ? -value : value;
        previous = qMax(previous, value);
    }
    return total > 0 ? total : -1;
}

// Digits of any of the three scripts; Roman letters only where roman is set.
qint64 ValueOf(QString digits, bool roman)
{
    if (digits.front().isDigit()) {
        for (QChar &c : digits)
            c = QChar(u'0' + c.digitValue());
        return digits.left(15).toLongLong();
    }
    if (roman && digits.front().isLetter() && digits.front().unicode() < 0x80)
        return RomanValue(digits);
    return ChineseValue(digits);
}

} // namespace

HeadingNumber NumberOfHeading(const QString &title)
{
    static const QString chinese = u"零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟"_s;
    static const QRegularExpression numbered(u"第([0-9０-９]+|[%1]+)\\s*([章回节卷集部篇])"_s.arg(chinese));
    static const QRegularExpression volume(u"^[\\s\\x{3000}]*卷\\s*([0-9０-９]+|[%1]+)"_s.arg(chinese));
    static const QRegularExpression english(u"^[\\s\\x{3000}]*(chapter|volume|vol\\.?)\\s*([0-9０-９]+|[ivxlcdm]+)\\b"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    HeadingNumber result;
    if (const QRegularExpressionMatch match = numbered.match(title); match.hasMatch()) {
        result.unit = match.captured(2).front();
        result.number = ValueOf(match.captured(1), false);
    } else if (const QRegularExpressionMatch match = volume.match(title); match.hasMatch()) {
        result.unit = u'卷';
        result.number = ValueOf(match.captured(1), false);
    } else if (const QRegularExpressionMatch match = english.match(title); match.hasMatch()) {
        result.unit = match.captured(1).front().toLower() == u'c' ? u'C' : u'卷';
        result.number = ValueOf(match.captured(2), true);
    }
    if (result.number < 0)
        return {};
    return result;
}

bool SameHeadingNumber(QByteArrayView first, QByteArrayView second)
{
    const HeadingNumber a = NumberOfHeading(FromGbk(first));
    return a.IsNumbered() && a == NumberOfHeading(FromGbk(second));
}

} // namespace core
