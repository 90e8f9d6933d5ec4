#pragma once

#include <QtGlobal>

#include <atomic>

namespace core {

// The work one operation (a search of a book, a heading rule over a book) may spend on the
// regular-expression engine, in the engine's match-limit units, and whether its caller has
// asked it to stop. One budget is used by one thread; the stop flag may be set from any.
class RegexBudget
{
public:
    // Well under a second of the engine's backtracking (about 130 million units a second
    // here), five ceilings of one call.
    static constexpr qint64 DefaultUnits = 100'000'000;

    explicit RegexBudget(qint64 units = DefaultUnits, const std::atomic_bool *stop = nullptr);

    // Takes the units; false once the budget is spent (it stays spent).
    bool Spend(qint64 units);
    bool Spent() const { return m_left < 0; }
    bool StopRequested() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

private:
    qint64 m_left;
    const std::atomic_bool *m_stop;
};

} // namespace core
