#pragma once

#include <QtGlobal>

#include <optional>

namespace reader {

// The time spent reading: counted from one move of the place to the next while the window is
// active. A pause longer than IdleMs is no reading (the reader went away), and counts nothing;
// the time before the window is left counts up to that moment. Times are milliseconds of one
// steady clock.
class ReadingClock
{
public:
    static constexpr qint64 IdleMs = 3 * 60 * 1000;

    // The reader paged or scrolled at nowMs.
    void Moved(qint64 nowMs);
    // The window became active or was left at nowMs.
    void SetActive(bool active, qint64 nowMs);
    // Another book: the next move starts counting anew.
    void Break() { m_last.reset(); }
    // The whole seconds counted since they were last taken; the part of a second stays.
    qint64 TakeSeconds();

private:
    void CountTo(qint64 nowMs);

    bool m_active = true;
    std::optional<qint64> m_last;  // the last move while active
    qint64 m_countedMs = 0;
};

} // namespace reader
