#pragma once

#include <QByteArray>

namespace reader {

// The text view's font as seven fields, numbered 0 to 6 in this order.
struct FontDescription
{
    int angle = 0;  // tenths of a degree
    bool bold = false;
    bool italic = false;
    bool strikeout = false;
    bool underline = false;
    int size = 0;     // points
    QByteArray name;  // face name, GBK; empty for none

    friend bool operator==(const FontDescription &, const FontDescription &) = default;
};

} // namespace reader
