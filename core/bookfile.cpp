#include "bookfile.h"

#include "bookreader.h"
#include "booktext.h"
#include "codepage.h"
#include "nativepath.h"

#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>

namespace core {
namespace {

// Control codes that no text file holds: everything below 0x20 but tab, line ends, form
// feed and escape.
bool IsBinaryByte(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B;
}

bool StartsWithUtf16Mark(QByteArrayView head)
{
    return head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
}

// A whole UTF-16 file that holds no more than its mark, blanks and line ends.
bool IsBlankUtf16(QByteArrayView bytes, BookEncoding encoding)
{
    QStringDecoder decoder(encoding == BookEncoding::Utf16BigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    const QString text = decoder(bytes);
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); });
}

} // namespace

BookFileProblem CheckBookFile(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(NativePath(path).constData(), &info) != 0)
        return BookFileProblem::Missing;
    if (S_ISDIR(info.st_mode))
        return BookFileProblem::Directory;
    if (!S_ISREG(info.st_mode))
        return BookFileProblem::NotAFile;
    BookReader reader(path, 8192);
    if (!reader.IsOpen())
        return BookFileProblem::Unreadable;
    const QByteArray head = reader.Next().toByteArray();
    const qsizetype got = head.size();
    if (got == 0 && info.st_size > 0)
        return BookFileProblem::Unreadable;
    if (got == 0 || (qint64(got) == qint64(info.st_size) && IsBlankText(head.startsWith("\xEF\xBB\xBF") ? QByteArrayView(head).sliced(3) : QByteArrayView(head))))
        return BookFileProblem::Empty;
    // Zero bytes are text only in UTF-16, which is judged here only when they stand in the
    // head: the judgement of other text costs far more.
    const bool whole = qint64(got) == qint64(info.st_size);
    if (StartsWithUtf16Mark(head) || head.contains('\0')) {
        // A mark is judged first and at once; the byte order judged serves the blank test too.
        const BookEncoding judged = DetectBookEncoding(head, whole);
        if (IsUtf16Encoding(judged))
            return whole && IsBlankUtf16(head, judged) ? BookFileProblem::Empty : BookFileProblem::None;
    }
    qsizetype binary = 0;
    for (const char c : head) {
        if (c == '\0')
            return BookFileProblem::NotText;
        binary += IsBinaryByte(static_cast<unsigned char>(c)) ? 1 : 0;
    }
    return binary * 20 > got ? BookFileProblem::NotText : BookFileProblem::None;
}

BookBytes ReadBook(const QString &path)
{
    BookBytes book;
    BookReader reader(path);
    if (!reader.IsOpen())
        return book;
    book.readable = true;
    book.signature = reader.Signature();
    book.bytes.reserve(qsizetype(reader.Size()));
    for (QByteArrayView block = reader.Next(); !block.isEmpty(); block = reader.Next())
        book.bytes += block;
    book.changed = reader.Changed();
    return book;
}

QByteArray FileSignature(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(NativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return SignatureOfState(info);
}

} // namespace core
