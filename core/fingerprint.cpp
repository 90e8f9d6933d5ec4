#include "fingerprint.h"

#include <cstring>

namespace core {
namespace {

constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;

// Raise whenever the headings found, the titles or the chapter file names of a book change.
constexpr int RulesVersion = 1;

quint64 Rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

quint64 Round(quint64 lane, quint64 word)
{
    return Rotl(lane + word * Prime2, 31) * Prime1;
}

quint64 Load(const unsigned char *p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

} // namespace

quint64 FastHash(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    quint64 lanes[4] = {Prime1 + Prime2, Prime2, 0, quint64(0) - Prime1};
    for (; end - p >= 32; p += 32) {
        for (int i = 0; i < 4; ++i)
            lanes[i] = Round(lanes[i], Load(p + 8 * i));
    }
    quint64 hash = quint64(bytes.size()) * Prime3;
    for (int i = 0; i < 4; ++i)
        hash = Rotl(hash ^ Round(0, lanes[i]), 27) * Prime1 + Prime3;
    for (; end - p >= 8; p += 8)
        hash = Rotl(hash ^ Round(0, Load(p)), 27) * Prime1 + Prime3;
    for (; p < end; ++p)
        hash = Rotl(hash ^ (*p * Prime3), 11) * Prime1;
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    return hash;
}

QByteArray BookFingerprint(QByteArrayView fileBytes)
{
    return QByteArray::number(RulesVersion) + '-' + QByteArray::number(fileBytes.size()) + '-'
           + QByteArray::number(FastHash(fileBytes), 16).rightJustified(16, '0');
}

} // namespace core
