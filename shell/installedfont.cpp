#include "installedfont.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace shell {

QString InstalledFamily(const QString &family)
{
    if (family.isEmpty() || QFontDatabase::hasFamily(family))
        return family;
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (chinese.isEmpty())
        return family;
    // What the system would draw the missing family with, when that covers Chinese; the
    // system's general match often is a Latin font that draws no Chinese itself.
    QFont asked(family);
    asked.setStyleHint(QFont::SansSerif);
    if (const QString matched = QFontInfo(asked).family(); chinese.contains(matched))
        return matched;
    for (const QString &candidate : chinese) {
        if (!QFontDatabase::isFixedPitch(candidate) && !QFontDatabase::isPrivateFamily(candidate))
            return candidate;
    }
    return chinese.front();
}

} // namespace shell
