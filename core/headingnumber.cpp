#include "headingnumber.h"

#include "codepage.h"

#include <QRegularExpression>

#include <utility>

namespace core {

using namespace Qt::StringLiterals;

namespace {

// The value of a Chinese digit (零〇一…九, 两, 壹…玖), -1 for another character. Looked up
// by a switch: a table of contents reads a million of them.
int ChineseDigit(QChar c)
{
    switch (c.unicode()) {
    case u'零': case u'〇': return 0;
    case u'一': case u'壹': return 1;
    case u'二': case u'贰': case u'两': return 2;
    case u'三': case u'叁': return 3;
    case u'四': case u'肆': return 4;
    case u'五': case u'伍': return 5;
    case u'六': case u'陆': return 6;
    case u'七': case u'柒': return 7;
    case u'八': case u'捌': return 8;
    case u'九': case u'玖': return 9;
    default: return -1;
    }
}

// The scale of a Chinese unit below 万 (十百千, 拾佰仟), 0 for another character.
int ChineseScale(QChar c)
{
    switch (c.unicode()) {
    case u'十': case u'拾': return 10;
    case u'百': case u'佰': return 100;
    case u'千': case u'仟': return 1000;
    default: return 0;
    }
}

bool IsChineseNumeral(QChar c)
{
    return ChineseDigit(c) >= 0 || ChineseScale(c) > 0 || c == u'万';
}

// The value of a run of Chinese numerals: 十二 12, 一百零五 105, 两千 2000, 壹佰 100.
qint64 ChineseValue(QStringView digits)
{
    qint64 total = 0;
    qint64 section = 0;
    qint64 digit = -1;
    for (const QChar c : digits) {
        if (const int d = ChineseDigit(c); d >= 0) {
            digit = d;
        } else if (const int scale = ChineseScale(c); scale > 0) {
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
qint64 ValueOf(QStringView digits, bool roman)
{
    if (digits.front().isDigit()) {
        qint64 value = 0;
        for (const QChar c : digits.first(qMin<qsizetype>(digits.size(), 15)))
            value = value * 10 + c.digitValue();
        return value;
    }
    if (roman && digits.front().isLetter() && digits.front().unicode() < 0x80)
        return RomanValue(digits);
    return ChineseValue(digits);
}

const QString &ChineseNumerals()
{
    static const QString chinese = u"零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟"_s;
    return chinese;
}

bool IsArabicDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９');
}

// The blanks \s stands for in the expressions here: ASCII ones alone.
bool IsAsciiBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The first 第N unit of the title, as the expression 第([0-9０-９]+|[Chinese numerals]+)\s*([章回节卷集部篇])
// finds it: N (empty for none) and the unit. The two kinds of digit share no character, nor
// with the blanks or the units, so the longest run after a 第 is the only one to try. Most
// titles have this form, and a million of them took most of a table of contents's time
// through the expression.
std::pair<QStringView, QChar> NumberedForm(QStringView title)
{
    static const QStringView units = u"章回节卷集部篇";
    for (qsizetype at = title.indexOf(u'第'); at >= 0; at = title.indexOf(u'第', at + 1)) {
        const qsizetype from = at + 1;
        qsizetype end = from;
        const bool arabic = end < title.size() && IsArabicDigit(title[end]);
        while (end < title.size() && (arabic ? IsArabicDigit(title[end]) : IsChineseNumeral(title[end])))
            ++end;
        qsizetype unit = end;
        while (unit < title.size() && IsAsciiBlank(title[unit]))
            ++unit;
        if (end > from && unit < title.size() && units.contains(title[unit]))
            return {title.sliced(from, end - from), title[unit]};
    }
    return {};
}

} // namespace

HeadingNumber NumberOfHeading(const QString &title)
{
    static const QRegularExpression volume(u"^[\\s\\x{3000}]*卷\\s*([0-9０-９]+|[%1]+)"_s.arg(ChineseNumerals()));
    static const QRegularExpression english(u"^[\\s\\x{3000}]*(chapter|volume|vol\\.?)\\s*([0-9０-９]+|[ivxlcdm]+)\\b"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    HeadingNumber result;
    if (const auto [digits, unit] = NumberedForm(title); !digits.isEmpty()) {
        result.unit = unit;
        result.number = ValueOf(digits, false);
    } else if (const QRegularExpressionMatch match = volume.match(title); match.hasMatch()) {
        result.unit = u'卷';
        result.number = ValueOf(match.capturedView(1), false);
    } else if (const QRegularExpressionMatch match = english.match(title); match.hasMatch()) {
        result.unit = match.capturedView(1).front().toLower() == u'c' ? u'C' : u'卷';
        result.number = ValueOf(match.capturedView(2), true);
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
