// The number rule, the path rules and the chapter file names on any bytes.

#include "fuzzinput.h"

#include "core/chapternames.h"
#include "core/numbertext.h"
#include "core/paths.h"

#include <QFile>
#include <QSet>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The same raw input feeds all three checks: whole for the number and the path, cut into
    // pieces for the titles.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const double number = core::NumberFromText(bytes);
    const int integer = core::IntFromText(bytes);
    // The integer must be the number cut toward zero, so -3.7 goes with -3. The comparison stops
    // below 2e9 because converting a double outside the range of int is undefined.
    if (std::isnan(number) || (std::abs(number) < 2e9 && integer != int(std::trunc(number))))
        std::abort();

    const QString path = QFile::decodeName(bytes);
    const QString name = core::FileNameOf(path, true);
    const QString extension = core::ExtensionOf(path);
    if (name.contains(u'/') || !name.endsWith(extension) || core::FileNameOf(path, false) + extension != name)
        std::abort();
    const QString bookDir = core::BookDirOf(QStringLiteral("/root"), core::BookNameOf(path));
    // Drops the six characters of "/root/". What is left must be one folder name and its closing
    // slash, so that no book name leads out of the root.
    const QString inside = bookDir.mid(6);
    if (!bookDir.startsWith(QStringLiteral("/root/")) || inside.chopped(1).contains(u'/') || inside == QStringLiteral("../")
        || inside == QStringLiteral("./"))
        std::abort();

    FuzzInput input(data, size);
    QList<QByteArray> titles;
    // An empty piece is appended before the loop ends, so the list holds 1 to 64 titles, and empty
    // input still tests one empty title.
    for (QByteArray title = input.Next(); titles.size() < 64; title = input.Next()) {
        titles.append(title);
        if (title.isEmpty())
            break;
    }
    const QStringList names = core::ChapterFileNames(titles).ToList();
    if (names.size() != titles.size() || QSet<QString>(names.begin(), names.end()).size() != names.size())
        std::abort();
    for (const QString &file : names) {
        // The length is counted in UTF-8 bytes: 83 Chinese characters of three bytes each and
        // ".txt" make 253.
        if (file.contains(u'/') || file.toUtf8().size() > 255 || !file.endsWith(QStringLiteral(".txt")))
            std::abort();
    }
    return 0;
}
