#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// Cuts a fuzzer's input into pieces at the byte 0xFF 0x00 pair, so that one input carries a
// file and the names and values to apply to it.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_rest(reinterpret_cast<const char *>(data), qsizetype(size)) {}

    QByteArray Next()
    {
        const qsizetype cut = m_rest.indexOf(QByteArrayView("\xFF\0", 2));
        const QByteArrayView piece = cut < 0 ? m_rest : m_rest.first(cut);
        m_rest = cut < 0 ? QByteArrayView() : m_rest.sliced(cut + 2);
        return piece.toByteArray();
    }

private:
    QByteArrayView m_rest;
};
