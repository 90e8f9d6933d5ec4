#include "inifile.h"

#include <algorithm>

#include "fileio.h"
#include "inidocument.h"
#include "inifilelock.h"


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

bool WriteIniValues(const QString &file, const QList<IniEntry> &entries, IniWriteError *error,
                    int lockWaitMs)
{
    return ChangeIniValues(file, [&entries](const IniDocument &) { return entries; }, error, lockWaitMs);
}

bool ChangeIniValues(const QString &file,
                     const std::function<QList<IniEntry>(const IniDocument &now)> &change,
                     IniWriteError *error, int lockWaitMs)
{
    const auto fail = [error](IniWriteError why) {
        if (error)
            *error = why;
        return false;
    };
    if (error)
        *error = IniWriteError::None;
    const QString path = FileNameOfIni(file);
    if (path.isEmpty())
        return fail(IniWriteError::Refused);
    const auto holds = [](const IniDocument &document, const QList<IniEntry> &entries) {
        return std::all_of(entries.cbegin(), entries.cend(), [&document](const IniEntry &entry) {
            return document.Value(entry.section, entry.key) == entry.value;
        });
    };
    // A change the file already holds (the same book opened again, the same place) takes no
    // lock: making and removing the lock file costs more than reading the settings once more.
    // The file is replaced whole by a rename, so it is read as one version or the other.
    // A file that could not be read, or a change of nothing, is left to the locked reading,
    // which says so as before.
    if (const FileStatus seen = StatFile(path); seen.kind == FileKind::Regular) {
        const QByteArray bytes = ReadFileBytes(path);
        if (!bytes.isEmpty() || seen.size == 0) {
            const IniDocument now(bytes);
            const QList<IniEntry> entries = change(now);
            if (!entries.isEmpty() && holds(now, entries))
                return true;
        }
    }
    // Two processes that each read, change and rename would lose one of the two changes.
    IniFileLock lock(path + QStringLiteral(".lock"));
    switch (lock.Acquire(lockWaitMs)) {
    case IniFileLock::Outcome::Held:
        break;
    case IniFileLock::Outcome::Busy:
        return fail(IniWriteError::Locked);
    case IniFileLock::Outcome::Failed:
        return fail(IniWriteError::WriteFailed);
    }
    const FileStatus status = StatFile(path);
    const QByteArray bytes = ReadFileBytes(path);
    // A file that is there but cannot be read would be replaced by the new keys alone.
    if (status.kind != FileKind::Missing
        && (status.kind != FileKind::Regular || (bytes.isEmpty() && status.size > 0)))
        return fail(IniWriteError::Unreadable);
    IniDocument document(bytes);
    const QList<IniEntry> entries = change(document);
    if (entries.isEmpty())
        return true;
    // A file that already reads so is left as it is: a replacement waits for the disk.
    if (status.kind == FileKind::Regular && holds(document, entries))
        return true;
    for (const IniEntry &entry : entries) {
        if (!document.SetValue(entry.section, entry.key, entry.value))
            return fail(IniWriteError::Refused);
    }
    if (!WriteFileBytes(path, document.ToBytes(), WriteMode::Durable))
        return fail(IniWriteError::WriteFailed);
    return true;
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
