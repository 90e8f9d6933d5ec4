#pragma once

#include <QString>

namespace core {

// What running a user's regular expression came to.
enum class RegexStatus {
    Ok,          // it ran to the end (matches or none)
    Invalid,     // it is no valid expression; the reason says why, in the engine's words
    TooComplex,  // it would take more work than it is given: its answer is unknown
    Cancelled,   // the caller asked it to stop before it was done
};

struct RegexOutcome
{
    RegexStatus status = RegexStatus::Ok;
    QString reason;  // empty when Ok

    bool IsOk() const { return status == RegexStatus::Ok; }
};

// What the reader is told about an expression that ran out of work.
inline QString TooComplexMessage()
{
    return QStringLiteral("表达式太复杂");
}

} // namespace core
