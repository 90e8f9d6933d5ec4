#include "repeatedlinesfile.h"

#include "fileio.h"
#include "reflow.h"

#include <algorithm>

namespace core {

using namespace Qt::StringLiterals;

namespace {

QString FileIn(const QString &bookDir)
{
    return bookDir + u"重复行.lst"_s;
}

// The first line: the format's version and the fingerprint. A new way of finding repeated
// lines takes a new version, so that what an older one kept is found again.
QByteArray Header(const QByteArray &fingerprint)
{
    return "repeated-lines 1 " + fingerprint + '\n';
}

} // namespace

std::optional<QSet<QByteArray>> ReadKeptRepeatedLines(const QString &bookDir, const QByteArray &fingerprint)
{
    if (fingerprint.isEmpty())
        return std::nullopt;
    const QByteArray text = ReadCacheFile(FileIn(bookDir));
    const QByteArray header = Header(fingerprint);
    if (!text.startsWith(header) || !text.endsWith('\n'))
        return std::nullopt;
    QSet<QByteArray> lines;
    for (qsizetype at = header.size(); at < text.size();) {
        const qsizetype end = text.indexOf('\n', at);
        lines.insert(text.mid(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool KeepRepeatedLines(const QString &bookDir, const QByteArray &fingerprint, const QSet<QByteArray> &lines)
{
    if (fingerprint.isEmpty())
        return false;
    QList<QByteArray> sorted(lines.cbegin(), lines.cend());
    std::sort(sorted.begin(), sorted.end());
    QByteArray text = Header(fingerprint);
    for (const QByteArray &line : sorted) {
        if (!line.contains('\n') && !line.contains('\r'))
            text += line + '\n';
    }
    return WriteFileBytes(FileIn(bookDir), text, WriteMode::Atomic);
}

QSet<QByteArray> RepeatedLinesOfBook(const QString &bookDir, const QStringList &pageFiles, const QByteArray &fingerprint)
{
    if (std::optional<QSet<QByteArray>> kept = ReadKeptRepeatedLines(bookDir, fingerprint))
        return *std::move(kept);
    // A banner stands in most chapters, so a sample of the pages tells it as well as all of
    // them, at a small part of the reading.
    constexpr qsizetype Sample = 200;
    const qsizetype step = qMax<qsizetype>(1, pageFiles.size() / Sample);
    QList<QByteArray> pages;
    for (qsizetype page = 0; page < pageFiles.size(); page += step)
        pages.append(ReadCacheFile(bookDir + pageFiles[page]));
    QSet<QByteArray> found = RepeatedLines(pages);
    KeepRepeatedLines(bookDir, fingerprint, found);
    return found;
}

} // namespace core
