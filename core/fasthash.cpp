#include "fasthash.h"

#include <cstring>

namespace core {
namespace {

constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;

quint64 Rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

quint64 Load(const unsigned char *p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

quint64 Mix(quint64 hash, quint64 value)
{
    return Rotl(hash ^ Rotl(value * Prime2, 31) * Prime1, 27) * Prime1 + Prime3;
}

} // namespace

FastHash::FastHash()
{
    for (int i = 0; i < Lanes; ++i)
        m_lanes[i] = Prime2 * quint64(i + 1);
}

// Eight independent lanes of one multiply each keep the multipliers busy, so the hash runs at
// about the speed memory delivers the bytes. Each step is a bijection of its lane.
void FastHash::AddBlocks(const unsigned char *p, qsizetype blocks)
{
    // Local lanes stay in registers; the members would be stored back on every block.
    quint64 lanes[Lanes];
    std::memcpy(lanes, m_lanes, sizeof lanes);
    for (; blocks > 0; --blocks, p += BlockBytes) {
        for (int i = 0; i < Lanes; ++i)
            lanes[i] = Rotl((lanes[i] ^ Load(p + 8 * i)) * Prime1, 31);
    }
    std::memcpy(m_lanes, lanes, sizeof lanes);
}

void FastHash::Add(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype left = bytes.size();
    m_size += left;
    if (m_tailSize > 0) {
        const qsizetype take = qMin<qsizetype>(left, BlockBytes - m_tailSize);
        std::memcpy(m_tail + m_tailSize, p, size_t(take));
        m_tailSize += int(take);
        p += take;
        left -= take;
        if (m_tailSize < BlockBytes)
            return;
        AddBlocks(m_tail, 1);
        m_tailSize = 0;
    }
    AddBlocks(p, left / BlockBytes);
    p += left / BlockBytes * BlockBytes;
    left %= BlockBytes;
    if (left > 0)
        std::memcpy(m_tail, p, size_t(left));
    m_tailSize = int(left);
}

quint64 FastHash::Value() const
{
    quint64 hash = quint64(m_size) * Prime3;
    for (int i = 0; i < Lanes; ++i)
        hash = Mix(hash, m_lanes[i]);
    int i = 0;
    for (; i + 8 <= m_tailSize; i += 8)
        hash = Mix(hash, Load(m_tail + i));
    for (; i < m_tailSize; ++i)
        hash = Rotl(hash ^ (m_tail[i] * Prime3), 11) * Prime1;
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    return hash;
}

quint64 FastHash::Of(QByteArrayView bytes)
{
    FastHash hash;
    hash.Add(bytes);
    return hash.Value();
}

} // namespace core
