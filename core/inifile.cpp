#include "inifile.h"

#include "fileio.h"
#include "inidocument.h"

#include <QFileInfo>

namespace core {
namespace {

QString FileNameOfIni(const QString &file)
{
    qsizetype i = 0;
    while (i < file.size() && file[i].unicode() >= 0x01 && file[i].unicode() <= 0x20)
        ++i;
    return file.mid(i);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray ReadIniText(const QString &file, QByteArrayView section, QByteArrayView key,
                       QByteArrayView defaultValue)
{
    const QString path = FileNameOfIni(file);
    if (path.isEmpty() || IniDocument::NameOf(section).isEmpty()
        || IniDocument::NameOf(key).isEmpty())
        return {};
    const IniDocument document(ReadFileBytes(path));
    return document.Value(section, key).value_or(defaultValue.toByteArray());
}

bool WriteIniText(const QString &file, QByteArrayView section, QByteArrayView key,
                  QByteArrayView value)
{
    return WriteIniValues(file, {{section.toByteArray(), key.toByteArray(), value.toByteArray()}});
}

bool WriteIniValues(const QString &file, const QList<IniEntry> &entries)
{
    const QString path = FileNameOfIni(file);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A file that is there but cannot be read would be replaced by the new keys alone.
    if (info.exists() && (!info.isFile() || !info.isReadable()))
        return false;
    IniDocument document(ReadFileBytes(path));
    for (const IniEntry &entry : entries) {
        if (!document.SetValue(entry.section, entry.key, entry.value))
            return false;
    }
    return WriteFileBytes(path, document.ToBytes(), WriteMode::Durable);
}

QByteArray IniQuoted(QByteArrayView value)
{
    const bool blankEnd = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == value.back()
                        && (value.front() == '"' || value.front() == '\'');
    if (blankEnd || quoted)
        return '"' + value.toByteArray() + '"';
    return value.toByteArray();
}

QByteArray IniSafeKey(QByteArrayView text)
{
    const auto unsafe = [](char c) {
        return c == '\r' || c == '\n' || c == '\0' || c == '=';
    };
    const bool blankEnd = !text.isEmpty() && (static_cast<unsigned char>(text.front()) <= 0x20
                                              || static_cast<unsigned char>(text.back()) <= 0x20);
    bool escape = blankEnd || text.startsWith('[');
    for (const char c : text)
        escape = escape || unsafe(c);
    if (!escape)
        return text.toByteArray();
    QByteArray key;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool atEnd = i == 0 || i == text.size() - 1;
        if (unsafe(c) || c == '%' || (i == 0 && c == '[')
            || (atEnd && static_cast<unsigned char>(c) <= 0x20)) {
            key += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        } else {
            key += c;
        }
    }
    return key;
}

} // namespace core
