#include "chapternames.h"

#include "codepage.h"

#include <QSet>

namespace core {

using namespace Qt::StringLiterals;
namespace {

// File systems take names of up to 255 bytes; room is kept for ".txt" and a number.
constexpr qsizetype MaxBaseBytes = 255 - 4 - 24;

QString BaseName(const QByteArray &title)
{
    QString name = FromGbk(title);
    name.replace(u'/', u'\uFF0F');
    name.replace(QChar(0), u'\uFFFD');
    // No character takes more than three bytes in UTF-8 (a surrogate pair takes four for two).
    if (name.size() * 3 <= MaxBaseBytes || name.toUtf8().size() <= MaxBaseBytes)
        return name;
    qsizetype bytes = 0;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = name[i].unicode();
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size();
        const int length = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + length > MaxBaseBytes)
            break;
        bytes += length;
        i += pair ? 1 : 0;
        cut = i + 1;
    }
    return name.left(cut);
}

} // namespace

QStringList ChapterFileNames(const QList<QByteArray> &titles)
{
    QStringList names;
    names.reserve(titles.size());
    QSet<QString> used;
    used.reserve(titles.size());
    for (qsizetype k = 0; k < titles.size(); ++k) {
        const QString base = BaseName(titles[k]);
        QString name = base + u".txt"_s;
        if (used.contains(name)) {
            QString numbered = base + u" ("_s + QString::number(k + 1) + u')';
            while (used.contains(numbered + u".txt"_s))
                numbered += u'_';
            name = numbered + u".txt"_s;
        }
        used.insert(name);
        names.append(name);
    }
    return names;
}

} // namespace core
