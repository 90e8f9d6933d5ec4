#include "readingclock.h"

namespace reader {

void ReadingClock::CountTo(qint64 nowMs)
{
    // A clock that went back, or a pause past the idle limit, adds nothing.
    if (m_last && nowMs >= *m_last && nowMs - *m_last <= IdleMs)
        m_countedMs += nowMs - *m_last;
}

void ReadingClock::Moved(qint64 nowMs)
{
    if (!m_active)
        return;
    CountTo(nowMs);
    m_last = nowMs;
}

void ReadingClock::SetActive(bool active, qint64 nowMs)
{
    if (m_active && !active)
        CountTo(nowMs);
    // Back in the window, reading counts again from the first move.
    m_last.reset();
    m_active = active;
}

qint64 ReadingClock::TakeSeconds()
{
    const qint64 seconds = m_countedMs / 1000;
    m_countedMs -= seconds * 1000;
    return seconds;
}

} // namespace reader
