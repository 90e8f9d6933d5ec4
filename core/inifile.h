#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// INI values in files, one whole read or one whole write per call; no copy of a file is
// kept between calls. Reading and changing follow IniDocument.
namespace core {

struct IniEntry
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

// The value of key in section. Leading bytes 0x01 to 0x20 of the file name, the section and
// the key are skipped; if one of them is then empty, the result is empty text. A missing
// file, section or key gives defaultValue.
QByteArray ReadIniText(const QString &file, QByteArrayView section, QByteArrayView key,
                       QByteArrayView defaultValue = {});

// Writes key = value into the file, creating the file and the section when missing (the
// folder must exist). The file is replaced whole and flushed to the disk, so it holds the
// old content or the new one, never a mix. False, with the file unchanged, when the write
// fails, the file exists but cannot be read, or IniDocument refuses the names or value.
bool WriteIniText(const QString &file, QByteArrayView section, QByteArrayView key,
                  QByteArrayView value);

// Why a write of INI values did not land.
enum class IniWriteError {
    None,
    Refused,   // a name or value IniDocument cannot store, or an empty file name
    Unreadable,  // the file is there but is no regular file or cannot be read
    Locked,    // another process kept the file's lock longer than the wait
    WriteFailed  // the disk refused the new file (full, no permission...)
};

// Writes every entry, in order, as WriteIniText would, in one replacement of the file:
// either all of them land or none does. Writers in other processes take turns: the read,
// change and rename happen under a lock file next to the file ("<file>.lock", see
// IniFileLock: one left by a crash never blocks), waited for at most lockWaitMs. When error
// is given, it tells why a write failed.
bool WriteIniValues(const QString &file, const QList<IniEntry> &entries,
                    IniWriteError *error = nullptr, int lockWaitMs = 3000);

class IniDocument;

// The one way to change a file from what it holds: under the file's lock, as
// WriteIniValues, the file is read, change is given what it holds now and returns the
// entries to write, and they are written in one replacement. No change is lost to a copy
// that changes the file meanwhile, as one made from an earlier read would be. An empty list,
// or entries the file already holds as they are, write nothing and succeed; change is first
// given the file as it stands without the lock to see whether it holds them, so it may be
// called twice and must only say what to write.
bool ChangeIniValues(const QString &file,
                     const std::function<QList<IniEntry>(const IniDocument &now)> &change,
                     IniWriteError *error = nullptr, int lockWaitMs = 3000);

// The value as it must be written for the profile reader to give it back unchanged: in
// double quotes when it has blanks at an end or stands in matching quotes, else as it is.
QByteArray IniQuoted(QByteArrayView value);

// A key made from outside text (a book's name) that can never change a file's structure:
// when the text holds a line break, a zero byte or "=", starts with "[", or has blanks at
// an end, those bytes (and "%") are written as "%" and two hex digits; any other text is
// its own key.
QByteArray IniSafeKey(QByteArrayView text);

} // namespace core
