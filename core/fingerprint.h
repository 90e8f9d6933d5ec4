#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

// A 64-bit hash of the bytes, fast enough to run over a 100 MB book on every open.
// Stable across runs and machines (little-endian).
quint64 FastHash(QByteArrayView bytes);

// The fingerprint of a book file as stored: the version of the splitting rules, its size and
// FastHash of its bytes. A cache made under other rules or from other bytes has another one.
QByteArray BookFingerprint(QByteArrayView fileBytes);

} // namespace core
