/*
 * Keeps an allowance of units that each spend draws down.
 */
#include "regexbudget.h"

namespace core {

RegexBudget::RegexBudget(qint64 units, const std::atomic_bool *stop) : m_left(units), m_stop(stop)
{
}

bool RegexBudget::Spend(qint64 units)
{
    // Charged even on failure; spending 5 of 5 passes, then 1 more fails.
    m_left -= units;
    return m_left >= 0;
}

} // namespace core
