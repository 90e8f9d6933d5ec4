#include "booktext.h"

#include "codepage.h"

#include <QStringDecoder>

#include <unicode/ucsdet.h>

#include <cstring>
#include <memory>

namespace core {
namespace {

using Byte = unsigned char;

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<Byte>(c) >= 0x80)
            return false;
    }
    return true;
}

// Converts in pieces, so a big book is never held whole as UTF-16.
QByteArray ConvertToGbk(QStringDecoder &decoder, QByteArrayView bytes)
{
    QByteArray gbk;
    gbk.reserve(bytes.size());
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += Piece)
        gbk += ToGbk(QString(decoder.decode(bytes.sliced(at, qMin(Piece, bytes.size() - at)))));
    gbk += ToGbk(QString(decoder.decode(QByteArrayView())));
    return gbk;
}

QByteArray Converted(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding);
    return ConvertToGbk(decoder, bytes);
}

bool DecodesAsBig5(QByteArrayView bytes)
{
    QStringDecoder decoder("Big5");
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += Piece)
        decoder.decode(bytes.sliced(at, qMin(Piece, bytes.size() - at)));
    return decoder.isValid() && !decoder.hasError();
}

// ICU's statistical detector on the first part of the text: Big5 only when it ranks Big5
// above GB18030 with a confidence of at least 50.
bool DetectorSaysBig5(QByteArrayView sample)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return false;
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return false;
    int big5 = 0;
    int gb = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || !name)
            return false;
        if (std::strcmp(name, "Big5") == 0)
            big5 = qMax(big5, confidence);
        else if (std::strcmp(name, "GB18030") == 0)
            gb = qMax(gb, confidence);
    }
    return big5 >= 50 && big5 > gb;
}

// The length of the bytes without a double-byte character cut in two at their end.
qsizetype LastCharacterEnd(QByteArrayView bytes)
{
    const auto *begin = reinterpret_cast<const Byte *>(bytes.data());
    const auto *end = begin + bytes.size();
    const Byte *p = begin;
    while (p < end && (*p < 0x80 || end - p >= 2))
        p += *p < 0x80 ? 1 : 2;
    return p - begin;
}

BookText Finished(QByteArray text, BookEncoding encoding)
{
    const qsizetype end = UpToZero(text).size();
    if (end < text.size())
        text.truncate(end);
    return {text, encoding};
}

} // namespace

bool IsStrictUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        Byte low = 0x80;
        Byte high = 0xBF;
        if (*p >= 0xC2 && *p <= 0xDF) {
            length = 2;
        } else if (*p >= 0xE0 && *p <= 0xEF) {
            length = 3;
            low = *p == 0xE0 ? 0xA0 : 0x80;
            high = *p == 0xED ? 0x9F : 0xBF;
        } else if (*p >= 0xF0 && *p <= 0xF4) {
            length = 4;
            low = *p == 0xF0 ? 0x90 : 0x80;
            high = *p == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

BookText DecodeBookText(QByteArrayView fileBytes)
{
    if (fileBytes.startsWith("\xEF\xBB\xBF"))
        return Finished(Converted(QStringConverter::Utf8, fileBytes.sliced(3)), BookEncoding::Utf8);
    if (fileBytes.startsWith("\xFF\xFE"))
        return Finished(Converted(QStringConverter::Utf16LE, fileBytes.sliced(2)), BookEncoding::Utf16LittleEndian);
    if (fileBytes.startsWith("\xFE\xFF"))
        return Finished(Converted(QStringConverter::Utf16BE, fileBytes.sliced(2)), BookEncoding::Utf16BigEndian);

    const QByteArrayView text = UpToZero(fileBytes);
    if (!IsAscii(text)) {
        if (IsStrictUtf8(text))
            return {Converted(QStringConverter::Utf8, text), BookEncoding::Utf8};
        // Most GBK text holds codes that Big5 leaves unassigned (人 is one), which rules Big5
        // out at once; the detector, which costs far more, runs only on what is left.
        const QByteArrayView sample = text.first(qMin<qsizetype>(text.size(), 64 * 1024));
        if (DecodesAsBig5(sample.first(LastCharacterEnd(sample))) && DetectorSaysBig5(sample) && DecodesAsBig5(text)) {
            QStringDecoder decoder("Big5");
            return {ConvertToGbk(decoder, text), BookEncoding::Big5};
        }
    }
    return {QByteArray::fromRawData(text.data(), text.size()), BookEncoding::Gbk};
}

} // namespace core
