#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

// The fingerprint of a book file as stored: the version of the splitting rules, the file's
// size and FastHash of its bytes. A cache made under other rules or from other bytes has
// another one.
QByteArray BookFingerprint(QByteArrayView fileBytes);

// The start every fingerprint made under the current rules shares ("2-").
QByteArray FingerprintVersion();

// BookFingerprint of the file's bytes, read in pieces rather than mapped, which is the
// quicker way through a big file that is read once. A file that cannot be read counts as
// empty.
QByteArray FileFingerprint(const QString &path);

} // namespace core
