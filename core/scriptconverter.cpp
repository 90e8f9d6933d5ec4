#include "scriptconverter.h"

#include "codepage.h"

#include <opencc/opencc.h>

#include <QList>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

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
    // OpenCC takes about half a microsecond a character; a chapter of some tens of kilobytes
    // shows sooner when its parts are converted side by side. One converter serves several
    // threads at once.
    constexpr qsizetype MinPiece = 16 * 1024;
    const qsizetype threads = std::clamp<qsizetype>(qsizetype(std::thread::hardware_concurrency()), 1, 4);
    const qsizetype pieces = qMin(threads, gbk.size() / MinPiece);
    if (pieces < 2)
        return ConvertPiece(gbk);
    // A line feed byte is never part of a GBK character, so the text is cut after one.
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (qsizetype k = 1; k < pieces && start < gbk.size(); ++k) {
        const qsizetype cut = gbk.indexOf('\n', qMax(start, gbk.size() * k / pieces));
        if (cut < 0)
            break;
        parts.append(gbk.sliced(start, cut + 1 - start));
        start = cut + 1;
    }
    parts.append(gbk.sliced(start));
    std::vector<std::future<QByteArray>> others;
    for (qsizetype k = 1; k < parts.size(); ++k)
        others.push_back(std::async(std::launch::async, [this, part = parts[k]] { return ConvertPiece(part); }));
    QByteArray result = ConvertPiece(parts.front());
    for (std::future<QByteArray> &other : others)
        result += other.get();
    return result;
}

QByteArray ScriptConverter::ConvertPiece(QByteArrayView gbk) const
{
    if (gbk.isEmpty())
        return {};
    const QByteArray utf8 = FromGbk(gbk).toUtf8();
    char *converted = opencc_convert_utf8(static_cast<opencc_t>(m_converter), utf8.constData(), size_t(utf8.size()));
    if (!converted)
        return gbk.toByteArray();
    const QByteArray result = ToGbk(QString::fromUtf8(converted));
    opencc_convert_utf8_free(converted);
    return result;
}

} // namespace core
