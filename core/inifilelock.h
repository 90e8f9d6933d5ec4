#pragma once

#include <QString>

namespace core {

// A turn at changing a file that several processes change: the lock file next to it
// ("<file>.lock") held with the system's whole-file lock (flock). The system drops that lock
// when its process ends however it ends, so a lock file left by a crash (empty, half
// written, or naming a process that is gone) never blocks anyone: only a living holder does.
//
// Edges: a lock file that cannot be opened as a regular file (no permission, a link, a FIFO)
// is left over from something else and is removed and made anew at once. The holder removes
// the lock file before it lets go, and every taker checks that the file it locked still
// stands at the name, so a taker never holds a file another taker no longer sees. The
// file holds the holder's process id as decimal text, for people looking at the folder.
class IniFileLock
{
public:
    enum class Outcome {
        Held,     // the turn is this object's until it is destroyed
        Busy,     // another living process kept its turn longer than the wait
        Failed    // the folder refuses the lock file (no permission, a folder at its name...)
    };

    explicit IniFileLock(QString lockFile);
    ~IniFileLock();
    IniFileLock(const IniFileLock &) = delete;
    IniFileLock &operator=(const IniFileLock &) = delete;

    // Takes the turn, waiting at most waitMs for a living holder to finish.
    Outcome Acquire(int waitMs);

private:
    enum class Try { Held, Busy, Again, Failed };
    Try TryOnce();
    void Release();

    QString m_lockFile;
    int m_fd = -1;
};

} // namespace core
