#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace reader {

// The reader's own pace over the last minutes, in bytes of the book a minute, learnt from
// where the line at the top stood when. Only steady reading counts: a step forward of at most
// MaxStepBytes after at most MaxPauseMs. A jump (the list, a search hit, Ctrl+End), a step
// back and the first step after a long pause teach nothing.
class ReadingPace
{
public:
    static constexpr qint64 WindowMs = 5 * 60 * 1000;  // the steps of the last five minutes count
    static constexpr qint64 MaxPauseMs = 2 * 60 * 1000;
    static constexpr qint64 MaxStepBytes = 16 * 1024;
    static constexpr qint64 LeastReadingMs = 30 * 1000;  // known once this much was read

    // The top line now stands at bookOffset (bytes of the book above it), at the time atMs.
    void Moved(qint64 atMs, qint64 bookOffset);
    // Bytes a minute; until LeastReadingMs of steady reading lie within the window, the pace
    // learnt in earlier sessions of the book, when there is one, else nothing.
    std::optional<double> BytesPerMinute(qint64 nowMs) const;
    // The pace of earlier sessions of the book (kept with its reading time); nothing for none.
    void SetEarlierPace(std::optional<double> bytesPerMinute);
    // Forgets everything (another book), the earlier pace included.
    void Reset();

private:
    struct Step
    {
        qint64 endMs = 0;
        qint64 durationMs = 0;
        qint64 bytes = 0;
    };
    QList<Step> m_steps;
    std::optional<std::pair<qint64, qint64>> m_last;  // time and offset of the last move
    std::optional<double> m_earlier;
};

} // namespace reader
