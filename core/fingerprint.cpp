#include "fingerprint.h"

#include <xxhash.h>

namespace core {
namespace {

// Raise whenever the headings found, the titles, the chapter file names of a book or the
// hash change: every cache is then checked once more, and the files that are right stay.
constexpr int RulesVersion = 5;

} // namespace

void Fingerprint::StateDeleter::operator()(XXH3_state_s *state) const
{
    XXH3_freeState(state);
}

Fingerprint::Fingerprint() : m_state(XXH3_createState())
{
    XXH3_64bits_reset(m_state.get());
}

Fingerprint::~Fingerprint() = default;

void Fingerprint::Add(QByteArrayView bytes)
{
    XXH3_64bits_update(m_state.get(), bytes.data(), size_t(bytes.size()));
    m_size += bytes.size();
}

QByteArray Fingerprint::Value() const
{
    const quint64 hash = XXH3_64bits_digest(m_state.get());
    return QByteArray::number(RulesVersion) + '-' + QByteArray::number(m_size) + '-'
           + QByteArray::number(hash, 16).rightJustified(16, '0');
}

quint64 Fingerprint::HashOf(QByteArrayView bytes)
{
    return XXH3_64bits(bytes.data(), size_t(bytes.size()));
}

QByteArray BookFingerprint(QByteArrayView fileBytes)
{
    Fingerprint print;
    print.Add(fileBytes);
    return print.Value();
}

QByteArray FingerprintVersion()
{
    return QByteArray::number(RulesVersion) + '-';
}

} // namespace core
