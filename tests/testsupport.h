#pragma once

#include "core/codepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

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

} // namespace testsupport
