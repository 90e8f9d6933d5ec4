#pragma once

#include "settingkeys.h"

#include "core/inidocument.h"
#include "core/inifile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace reader {

// The settings file of one data folder, as every part of the reader reads and writes it.
//
// Reading: the file is read whole when a value is first asked for, and again only when it
// changed since (its signature: device, inode, size and times), so a value written by
// another copy of the reader is seen, and reading many keys costs one read of the file.
// Writing: a batch of keys lands in one replacement of the file under its lock (WriteIniValues),
// all or none; a change made from what the file holds now goes through Change. Nothing is
// held back: when a write returns, the file holds it.
class Settings
{
public:
    explicit Settings(QString file);

    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    const QString &File() const { return m_file; }

    // The file as it stands now (empty when it is missing or cannot be read).
    const core::IniDocument &Document() const;

    // The value of the key, or fallback when the file, the section or the key is missing.
    QByteArray Value(QByteArrayView section, QByteArrayView key, QByteArrayView fallback = {}) const;
    // The value of a key of the table, with the value a new file holds as its fallback.
    QByteArray Value(const keys::Key &key) const;

    // Writes the entries in order in one replacement; false (error says why) when nothing landed.
    bool Write(const QList<core::IniEntry> &entries, core::IniWriteError *error = nullptr);
    bool Write(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    // The entries change makes from what the file holds under its lock (ChangeIniValues).
    bool Change(const std::function<QList<core::IniEntry>(const core::IniDocument &now)> &change,
                core::IniWriteError *error = nullptr);

    // Makes the file with the content when there is none; false when it could not be made.
    bool CreateIfMissing(const QByteArray &content);

    // An entry of a key of the table.
    static core::IniEntry Entry(const keys::Key &key, const QByteArray &value);

private:
    QString m_file;
    mutable QByteArray m_signature;  // of the file m_document was read from
    mutable bool m_read = false;
    mutable core::IniDocument m_document;
};

} // namespace reader
