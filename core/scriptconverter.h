#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

// Simplified ⇄ traditional Chinese through OpenCC (its s2t and t2s conversions, which take
// phrases into account). A converter that cannot be opened (OpenCC's data missing) leaves
// every text as it is.
class ScriptConverter
{
public:
    enum class Direction { SimplifiedToTraditional, TraditionalToSimplified };

    explicit ScriptConverter(Direction direction);
    ~ScriptConverter();
    ScriptConverter(const ScriptConverter &) = delete;
    ScriptConverter &operator=(const ScriptConverter &) = delete;

    bool IsOpen() const { return m_converter != nullptr; }
    Direction Which() const { return m_direction; }

    // The GBK text converted (GB18030 where a character has no GBK form). A long text is
    // cut at line feeds and its pieces converted at once on several threads; no phrase spans
    // a line feed, so the result is the same.
    QByteArray Convert(QByteArrayView gbk) const;

private:
    QByteArray ConvertPiece(QByteArrayView gbk) const;

    Direction m_direction;
    void *m_converter = nullptr;
};

} // namespace core
