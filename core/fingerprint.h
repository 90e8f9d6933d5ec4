#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct XXH3_state_s;

namespace core {

// The fingerprint of a book file as stored: the version of the splitting rules, the file's
// size and the XXH3 hash of its bytes. A cache made under other rules or from other bytes
// has another one. The bytes may come in pieces of any size: the split hashes each block of
// the book as it reads it.
class Fingerprint
{
public:
    Fingerprint();
    ~Fingerprint();
    Fingerprint(const Fingerprint &) = delete;
    Fingerprint &operator=(const Fingerprint &) = delete;

    void Add(QByteArrayView bytes);
    QByteArray Value() const;

    // The 64-bit XXH3 hash of the bytes, for the other hashes the cache keeps.
    static quint64 HashOf(QByteArrayView bytes);

private:
    struct StateDeleter
    {
        void operator()(XXH3_state_s *state) const;
    };
    std::unique_ptr<XXH3_state_s, StateDeleter> m_state;
    qint64 m_size = 0;
};

// The fingerprint of the file's bytes given whole.
QByteArray BookFingerprint(QByteArrayView fileBytes);

// The start every fingerprint made under the current rules shares ("5-").
QByteArray FingerprintVersion();

} // namespace core
