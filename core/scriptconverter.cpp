#include "scriptconverter.h"

#include "codepage.h"

#include <opencc/opencc.h>

namespace core {

ScriptConverter::ScriptConverter(Direction direction) : m_direction(direction)
{
    const char *config = direction == Direction::SimplifiedToTraditional ? "s2t.json" : "t2s.json";
    opencc_t converter = opencc_open(config);
    if (converter != reinterpret_cast<opencc_t>(-1))
        m_converter = converter;
}

ScriptConverter::~ScriptConverter()
{
    if (m_converter)
        opencc_close(static_cast<opencc_t>(m_converter));
}

QByteArray ScriptConverter::Convert(QByteArrayView gbk) const
{
    if (!m_converter || gbk.isEmpty())
        return gbk.toByteArray();
    const QByteArray utf8 = FromGbk(gbk).toUtf8();
    char *converted = opencc_convert_utf8(static_cast<opencc_t>(m_converter), utf8.constData(), size_t(utf8.size()));
    if (!converted)
        return gbk.toByteArray();
    const QByteArray result = ToGbk(QString::fromUtf8(converted));
    opencc_convert_utf8_free(converted);
    return result;
}

} // namespace core
