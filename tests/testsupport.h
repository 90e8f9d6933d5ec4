#pragma once

#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// GBK bytes of a literal written in UTF-8 in the test source.
inline QByteArray G(const char *utf8)
{
    return core::ToGbk(QString::fromUtf8(utf8));
}

inline QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// How a made-up book looks: front matter (none when empty), then chapters "第k章 题k", each
// followed by lines "正文k.l" + bodyFill (l = 1 to linesPerChapter, or to k with growing), every
// line ended by lineEnd.
struct BookShape
{
    int chapters = 3;
    int linesPerChapter = 1;
    QByteArray front = {};
    QByteArray lineEnd = "\r\n";
    QByteArray bodyFill = {};
    bool growing = false;
};

// The GBK bytes of a book of that shape.
inline QByteArray MadeBook(const BookShape &shape)
{
    QByteArray text = shape.front;
    for (int k = 1; k <= shape.chapters; ++k) {
        text += G("第") + QByteArray::number(k) + G("章 题") + QByteArray::number(k) + shape.lineEnd;
        const int lines = shape.growing ? k : shape.linesPerChapter;
        for (int line = 1; line <= lines; ++line)
            text += G("正文") + QByteArray::number(k) + '.' + QByteArray::number(line) + shape.bodyFill + shape.lineEnd;
    }
    return text;
}

// A folder of its own for one test case: the data root "Txt Data/" in it, made, and books
// written beside the data root.
class DataFolder
{
public:
    DataFolder() : m_root(m_dir.filePath(QStringLiteral("Txt Data/"))) { QDir().mkpath(m_root); }
    // The temporary folder's own removal reads names in the locale's encoding and leaves a
    // book or chapter named in GBK (and the folders holding it) behind.
    ~DataFolder() { core::RemoveFolderTree(m_dir.path()); }
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    // The data root, ending in "/".
    const QString &Root() const { return m_root; }
    QString Settings() const { return core::SettingsFileOf(m_root); }
    // The folder, and a path in it beside the data root.
    QString Path() const { return m_dir.path(); }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    // Writes the bytes as a book of that name and returns its path.
    QString Book(const QString &name, const QByteArray &bytes) const
    {
        const QString path = Path(name);
        WriteFile(path, bytes);
        return path;
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// SplitBook with its usual options given in place, titles getting the result's titles: most
// tests look at the titles first.
inline core::SplitResult SplitInto(const QString &bookPath, const QString &dataRoot, QList<QByteArray> &titles,
                                   const core::SplitProgress &progress = {},
                                   const std::optional<QString> &rule = std::nullopt,
                                   std::optional<bool> mergeRepeated = std::nullopt)
{
    core::SplitResult result =
        core::SplitBook(bookPath, dataRoot, {.progress = progress, .rule = rule, .mergeRepeated = mergeRepeated});
    titles = result.titles;
    return result;
}

} // namespace testsupport

// Leaves the test function when the real book at path is missing: skipped, loudly, in a
// checkout without the shared books; failed where MOYEXUAN_REQUIRE_BOOKS=1 says they must be
// there.
#define SKIP_WITHOUT_REAL_BOOK(path)                                                                       \
    do {                                                                                                   \
        if (!QFile::exists(path)) {                                                                        \
            if (qEnvironmentVariableIntValue("MOYEXUAN_REQUIRE_BOOKS") == 1)                               \
                QFAIL(qPrintable(u"missing real book "_qs + (path)));                                      \
            QSKIP(qPrintable(u"the real books are not at "_qs + (path) + u" (set MOYEXUAN_BOOKS_DIR)"_qs)); \
        }                                                                                                  \
    } while (false)
