#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Numbers and booleans as the INI files hold them: decimal text, and "真"/"假".
namespace core {

// The longest decimal number at the start of the text, after leading blanks (space, tab,
// the full-width space) and an optional sign; full-width digits, signs and the full-width
// point count as their ASCII forms. A text with no number at its start reads as 0.
double NumberFromText(QByteArrayView text);

// NumberFromText truncated toward zero; values beyond the 32-bit range are clamped to it.
int IntFromText(QByteArrayView text);

// For settings of their own, where anything but a number is broken: the number the text is
// the plain decimal form of (as DecimalText writes it), brought into [minimum, maximum]; the
// fallback (not brought into range) for any other text, the empty one included.
int SettingInt(QByteArrayView text, int fallback, int minimum, int maximum);

// The decimal text of a number: "0", "12", "-1".
QByteArray DecimalText(qint64 value);

// "真" for true, "假" for false.
QByteArray BoolText(bool value);

// True exactly when the text is "真".
bool TextIsTrue(QByteArrayView text);

} // namespace core
