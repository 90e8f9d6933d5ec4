#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace core {

// A 64-bit hash of a byte stream, fast enough to run over a 100 MB book on every open. The
// bytes may be added in pieces of any size; the value depends only on the whole stream.
// Stable across runs and machines (little-endian). A stream that differs from another in a
// single eight-byte word always hashes differently.
class FastHash
{
public:
    FastHash();
    void Add(QByteArrayView bytes);
    quint64 Value() const;

    static quint64 Of(QByteArrayView bytes);

private:
    static constexpr int Lanes = 8;
    static constexpr int BlockBytes = 8 * Lanes;

    void AddBlocks(const unsigned char *p, qsizetype blocks);

    quint64 m_lanes[Lanes];
    qint64 m_size = 0;
    unsigned char m_tail[BlockBytes];
    int m_tailSize = 0;
};

} // namespace core
