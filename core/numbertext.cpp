/*
 * Reads numbers from GBK text one character at a time, with AsciiAt folding full-width forms so
 * that the scan tests ASCII only. IntFromText narrows that result, and SettingInt accepts it only
 * if it prints back as the same text.
 */
#include "numbertext.h"

#include "codepage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {
namespace {

// Full-width forms are GBK A3A1..A3FE, each standing for ASCII 0x21..0x7E; A1A1 is the
// full-width space. Returns the ASCII form of the character at i and its byte length.
char AsciiAt(QByteArrayView text, qsizetype i, int *length)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xA3 && i + 1 < text.size()) {
        const auto t = static_cast<unsigned char>(text[i + 1]);
        if (t >= 0xA1 && t <= 0xFE) {
            *length = 2;
            // For example, A3 B5 gives 0xB5 - 0xA1 + 0x21 = 0x35, the digit 5.
            return char(t - 0xA1 + 0x21);
        }
    }
    if (c == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1) {
        *length = 2;
        return ' ';
    }
    *length = 1;
    return char(c);
}

} // namespace

double NumberFromText(QByteArrayView text)
{
    qsizetype i = 0;
    int length = 1;
    char c = 0;
    while (i < text.size() && ((c = AsciiAt(text, i, &length)) == ' ' || c == '\t'))
        i += length;
    bool negative = false;
    if (i < text.size() && ((c = AsciiAt(text, i, &length)) == '-' || c == '+')) {
        negative = c == '-';
        i += length;
    }
    double value = 0;
    // Zero until the point is met, then the weight of the next digit. "1.25.3" adds 2 * 0.1 and 5
    // * 0.01, then stops at the second point with 1.25.
    double scale = 0;
    for (; i < text.size(); i += length) {
        c = AsciiAt(text, i, &length);
        if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

int IntFromText(QByteArrayView text)
{
    const double value = std::trunc(NumberFromText(text));
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

int SettingInt(QByteArrayView text, int fallback, int minimum, int maximum)
{
    const int value = IntFromText(text);
    // "007", "+5" and "5 " print back differently and give the fallback. So does "9999999999",
    // which is clamped to 2147483647 first, rather than being brought down to maximum.
    if (text != QByteArray::number(value))
        return fallback;
    return std::clamp(value, minimum, maximum);
}

QByteArray DecimalText(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray BoolText(bool value)
{
    return Gbk(value ? u"真" : u"假");
}

bool TextIsTrue(QByteArrayView text)
{
    static const QByteArray yes = Gbk(u"真");
    return text == yes;
}

} // namespace core
