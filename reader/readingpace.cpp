/*
 * Turns successive positions of the top line into a reading speed: accepted steps are stored, then
 * summed over the window when the pace is asked for.
 */
#include "readingpace.h"

namespace reader {

void ReadingPace::Moved(qint64 atMs, qint64 bookOffset)
{
    if (m_last) {
        const qint64 duration = atMs - m_last->first;
        const qint64 bytes = bookOffset - m_last->second;
        if (bytes > 0 && bytes <= MaxStepBytes && duration > 0 && duration <= MaxPauseMs)
            m_steps.append({atMs, duration, bytes});
    }
    // Updated for rejected steps too, so after a jump the next step is measured from the landing
    // place.
    m_last = std::pair{atMs, bookOffset};
    // Steps that left the window are of no more use.
    while (!m_steps.isEmpty() && m_steps.front().endMs < atMs - WindowMs)
        m_steps.removeFirst();
}

std::optional<double> ReadingPace::BytesPerMinute(qint64 nowMs) const
{
    qint64 duration = 0;
    qint64 bytes = 0;
    for (const Step &step : m_steps) {
        // Old steps linger until the next Moved, so they are filtered here as well.
        if (step.endMs >= nowMs - WindowMs) {
            duration += step.durationMs;
            bytes += step.bytes;
        }
    }
    if (duration < LeastReadingMs)
        return m_earlier;
    // 6000 bytes in 90000 ms give 4000.
    return double(bytes) * 60000.0 / double(duration);
}

void ReadingPace::SetEarlierPace(std::optional<double> bytesPerMinute)
{
    m_earlier = bytesPerMinute && *bytesPerMinute > 0 ? bytesPerMinute : std::nullopt;
}

void ReadingPace::Reset()
{
    m_steps.clear();
    m_last.reset();
    m_earlier.reset();
}

} // namespace reader
