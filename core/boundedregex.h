#pragma once

#include "regexbudget.h"
#include "regexoutcome.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace core {

// A regular expression typed by the user, run with bounded work: Perl style, as Qt's
// QRegularExpression reads it (UTF-16 text, Unicode on, Latin letters in either case on
// request; "^" and "$" at the subject's ends only, "." any character but a line feed).
//
// Every match call gets work in proportion to the text it looks at for free; a call that needs
// more is given more in steps, each charged to the budget, up to a fixed ceiling. Reaching the
// ceiling, spending the budget, or running out of the engine's stack is TooComplex, never a
// miss: the answer is then unknown, and callers say so. A stop asked through the budget is
// seen between calls (each call being bounded, within a fraction of a second).
//
// One object serves one thread at a time.
class BoundedRegex
{
public:
    BoundedRegex(const QString &pattern, bool ignoreCase);
    ~BoundedRegex();
    BoundedRegex(const BoundedRegex &) = delete;
    BoundedRegex &operator=(const BoundedRegex &) = delete;

    // Ok, or Invalid with the engine's reason (an empty pattern is invalid too).
    const RegexOutcome &Compiled() const { return m_compiled; }
    const QString &Pattern() const { return m_pattern; }
    bool IgnoresCase() const { return m_ignoreCase; }

    // The first match in subject at or after index from (UTF-16 units): status Ok with
    // start -1 when there is none.
    struct Match
    {
        RegexStatus status = RegexStatus::Ok;
        qsizetype start = -1;
        qsizetype end = -1;
        bool Found() const { return start >= 0; }
    };
    Match Find(QStringView subject, qsizetype from, RegexBudget &budget);

    // Every non-empty match in the subject, left to right and not overlapping, handed to
    // found(start, end) as it is found; the outcome of the whole walk.
    RegexStatus FindAll(QStringView subject, RegexBudget &budget, const std::function<void(qsizetype, qsizetype)> &found);

    // The units a call over this many UTF-16 units may take without being charged: a rule
    // that reads a line once needs a few units a line, a backtracking one thousands.
    static qint64 FreeUnits(qsizetype length) { return 100 + 2 * qint64(length); }
    // The most one call may take beyond its free units.
    static constexpr qint64 CeilingUnits = 20'000'000;

private:
    Match Run(QStringView subject, qsizetype from, RegexBudget &budget, quint32 options);

    QString m_pattern;
    bool m_ignoreCase = false;
    RegexOutcome m_compiled;
    struct Engine;
    Engine *m_engine = nullptr;
};

} // namespace core
