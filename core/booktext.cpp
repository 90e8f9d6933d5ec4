#include "booktext.h"

#include "bookdecoder.h"
#include "bookreader.h"
#include "codepage.h"

#include <QStringDecoder>

#include <unicode/ucsdet.h>

#include <cstring>
#include <memory>
#include <optional>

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

// A Chinese book's full stops and enumeration commas, which stand in nearly every line, are
// coded apart in the two: GBK's "。" and "、" are Big5's little-used brackets "﹝" and "﹜", and
// Big5's own punctuation ("，。、：？！「」" and the like: lead 0xA1, a trail below 0x80) is
// user-defined codes in GBK, which no GBK text holds. Text with several of GBK's two marks
// and none of Big5's is GBK; telling so costs nothing beside opening a Big5 decoder and
// running the detector (about 5 ms on every open of such a book). GBK's other marks are
// not counted: read as Big5 they are signs a Big5 text may well hold (ㄛ for "，" in chat, ※
// for "“", § for "”").
bool PunctuatedAsGbk(QByteArrayView bytes)
{
    constexpr int Enough = 3;
    int marks = 0;
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const auto *const end = p + bytes.size();
    // Both are walked as pairs from a byte of 0x81 up; a four-byte GB18030 sequence read as
    // two pairs gives neither kind of mark (its second and fourth bytes are digits).
    while (p < end) {
        if (*p < 0x81) {
            ++p;
            continue;
        }
        if (end - p < 2)
            break;
        if (p[0] == 0xA1 && p[1] >= 0x40 && p[1] < 0x80)
            return false;
        if (p[0] == 0xA1 && (p[1] == 0xA3 || p[1] == 0xA2))  // 。 、
            ++marks;
        p += 2;
    }
    return marks >= Enough;
}

bool DecodesAsBig5(QByteArrayView bytes)
{
    QStringDecoder decoder("Big5");
    // Small pieces: a GBK text is told apart within its first few KB.
    constexpr qsizetype Piece = 4096;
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

// The length of the valid UTF-8 sequence at p (*p >= 0x80); 0 when the bytes end inside a
// sequence that is valid so far, -1 when it is broken.
qsizetype Utf8SequenceLength(const Byte *p, const Byte *end)
{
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
        return -1;
    }
    if (end - p >= 2 && (p[1] < low || p[1] > high))
        return -1;
    for (int i = 2; i < length && p + i < end; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return -1;
    }
    return end - p < length ? 0 : length;
}

// Multi-byte sequences in the text that are valid UTF-8, and those that are not; a
// sequence cut by the end of a head that is not the whole file counts as neither.
struct Utf8Census
{
    qsizetype valid = 0;
    qsizetype broken = 0;
};

Utf8Census CountUtf8(QByteArrayView bytes, bool whole)
{
    Utf8Census census;
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const qsizetype length = Utf8SequenceLength(p, end);
        if (length > 0) {
            ++census.valid;
            p += length;
        } else if (length == 0 && !whole) {
            break;
        } else {
            ++census.broken;
            ++p;
            // GBK text breaks UTF-8 at once and all along: once it is plain, counting on
            // would only cost.
            if (census.broken > 64 && census.broken > census.valid)
                break;
        }
    }
    return census;
}

// UTF-16 without a mark: text of this kind holds line ends with a zero byte beside them
// ("\n\0" at even offsets little-endian, "\0\n" big-endian) and no zero character pair.
std::optional<BookEncoding> Utf16WithoutMark(QByteArrayView head)
{
    qsizetype little = 0;
    qsizetype big = 0;
    // Line feed bytes in the half of a pair that holds a character's high byte in UTF-16 of
    // that order: next to none in Chinese text (U+0A00–U+0AFF), but about half of the line ends
    // of a GBK or UTF-8 book, where lines fall on either half.
    qsizetype highLittle = 0;
    qsizetype highBig = 0;
    const qsizetype pairs = head.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const char a = head[2 * i];
        const char b = head[2 * i + 1];
        if (a == 0 && b == 0)
            return std::nullopt;
        little += a == '\n' && b == 0 ? 1 : 0;
        big += a == 0 && b == '\n' ? 1 : 0;
        highLittle += b == '\n' ? 1 : 0;
        highBig += a == '\n' ? 1 : 0;
    }
    // A stray zero byte after one line end of a GBK or UTF-8 book looks like a UTF-16 line
    // end; the book's other lines, ending in either half, tell it apart.
    if (little > 0 && big == 0 && little > highLittle)
        return BookEncoding::Utf16LittleEndian;
    if (big > 0 && little == 0 && big > highBig)
        return BookEncoding::Utf16BigEndian;
    return std::nullopt;
}

} // namespace

bool IsStrictUtf8(QByteArrayView bytes)
{
    return CountUtf8(bytes, true).broken == 0;
}

BookEncoding DetectBookEncoding(QByteArrayView head, bool whole)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return BookEncoding::Utf8;
    if (head.startsWith("\xFF\xFE"))
        return BookEncoding::Utf16LittleEndian;
    if (head.startsWith("\xFE\xFF"))
        return BookEncoding::Utf16BigEndian;
    if (const std::optional<BookEncoding> utf16 = Utf16WithoutMark(head))
        return *utf16;

    const QByteArrayView text = UpToZero(head);
    const bool wholeText = whole || text.size() < head.size();
    if (IsAscii(text))
        return BookEncoding::Gbk;
    const Utf8Census census = CountUtf8(text, wholeText);
    if (census.valid > 0 && census.broken * 20 <= census.valid)
        return BookEncoding::Utf8;
    // Most GBK text holds codes that Big5 leaves unassigned (人 is one), or GBK's full stops
    // and none of Big5's punctuation, which rules Big5 out at once; the detector, which costs
    // far more, runs only on what is left.
    // 8 KB hold thousands of characters, which the detector's statistics need and no more.
    const QByteArrayView sample = text.first(qMin<qsizetype>(text.size(), 8 * 1024));
    const QByteArrayView checked = wholeText ? text : text.first(LastCharacterEnd(text));
    if (!PunctuatedAsGbk(sample) && DecodesAsBig5(sample.first(LastCharacterEnd(sample))) && DetectorSaysBig5(sample)
        && DecodesAsBig5(checked))
        return BookEncoding::Big5;
    return BookEncoding::Gbk;
}

std::optional<BookEncoding> EncodingNamed(QStringView name)
{
    for (const BookEncoding encoding : {BookEncoding::Gbk, BookEncoding::Utf8, BookEncoding::Utf16LittleEndian,
                                        BookEncoding::Utf16BigEndian, BookEncoding::Big5}) {
        if (name.compare(EncodingName(encoding), Qt::CaseInsensitive) == 0)
            return encoding;
    }
    if (name.compare(u"GB18030", Qt::CaseInsensitive) == 0)
        return BookEncoding::Gbk;
    return std::nullopt;
}

QString EncodingName(BookEncoding encoding)
{
    switch (encoding) {
    case BookEncoding::Gbk:
        return QStringLiteral("GBK");
    case BookEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case BookEncoding::Utf16LittleEndian:
        return QStringLiteral("UTF-16LE");
    case BookEncoding::Utf16BigEndian:
        return QStringLiteral("UTF-16BE");
    case BookEncoding::Big5:
        return QStringLiteral("Big5");
    }
    return {};
}

BookText DecodeBookText(QByteArrayView fileBytes, std::optional<BookEncoding> chosen)
{
    const bool whole = fileBytes.size() <= EncodingHeadBytes;
    const BookEncoding encoding = chosen ? *chosen : DetectBookEncoding(fileBytes.first(qMin(fileBytes.size(), EncodingHeadBytes)), whole);
    if (encoding == BookEncoding::Gbk) {
        const QByteArrayView text = UpToZero(fileBytes);
        return {QByteArray::fromRawData(text.data(), text.size()), encoding};
    }
    BookDecoder decoder(encoding);
    QByteArray text;
    text.reserve(fileBytes.size());
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype at = 0; at < fileBytes.size() && !decoder.Ended(); at += Piece)
        text += decoder.Decode(fileBytes.sliced(at, qMin(Piece, fileBytes.size() - at)));
    text += decoder.Finish();
    return {text, encoding, decoder.HadErrors()};
}

QByteArray BookStartText(const QString &path, qsizetype bytes)
{
    BookReader reader(path, bytes);
    const QByteArrayView head = reader.Next();
    // A GBK text shares the reader's buffer: what is returned is a copy.
    const QByteArray text = DecodeBookText(head).text;
    const qsizetype lineEnd = qMax(text.lastIndexOf('\n'), text.lastIndexOf('\r'));
    return text.first(lineEnd < 0 ? text.size() : lineEnd + 1);
}

bool StartsAsPlainGbk(QByteArrayView firstBlock)
{
    const QByteArrayView sample = firstBlock.first(qMin<qsizetype>(firstBlock.size(), 64 * 1024));
    const qsizetype lastLine = qMax(sample.lastIndexOf('\n'), sample.lastIndexOf('\r'));
    const QByteArrayView whole = lastLine < 0 ? sample : sample.first(lastLine + 1);
    return DecodeBookText(whole).encoding == BookEncoding::Gbk && !IsStrictUtf8(whole);
}

} // namespace core
