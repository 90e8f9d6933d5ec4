#pragma once

#include "cachefolder.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <vector>
#include <mutex>
#include <thread>

namespace core {

// Writes whole files of a folder on a thread of its own, beside the caller's writing: creating
// files costs the system far more than making their bytes. Each file is written as
// CacheFolder::Write writes it, or left as it is when compareFirst is given and it already
// holds the bytes. The bytes waiting stay under a limit: a file offered while they are over it
// is refused, and the caller writes it itself, so neither thread waits for the other and the
// files share out by how fast each goes. Dropping the writer waits for the files taken; the
// folder must outlive it.
class BackgroundWriter
{
public:
    BackgroundWriter(const CacheFolder &folder, qsizetype pendingLimit);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    // Takes the file unless the bytes waiting are at the limit already (one file larger than
    // the limit is taken when nothing waits). name: the file's name in the folder
    // (NativePath). The bytes are copied into a buffer the writer keeps for a later file once
    // this one is written: a fresh block for each file, freed on the other thread while the
    // caller's small blocks went between them, left holes in the heap of a split of many
    // chapters.
    bool Offer(QByteArray name, QByteArrayView bytes, bool compareFirst);
    // Waits until every file taken is written. False, with the system's error number of the
    // first that could not be written in error, when any could not.
    bool Finish(int *error);

private:
    struct Job
    {
        QByteArray name;
        QByteArray bytes;
        bool compareFirst = false;
    };

    void Run();

    const CacheFolder &m_folder;
    qsizetype m_pendingLimit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<QByteArray> m_spare;  // buffers of files written, for later ones
    qsizetype m_spareBytes = 0;
    qsizetype m_pendingBytes = 0;
    bool m_busy = false;
    bool m_idle = false;      // the thread waits for a file
    bool m_finishing = false; // the caller waits in Finish
    bool m_closing = false;
    bool m_failed = false;
    int m_error = 0;
    std::thread m_thread;
};

} // namespace core
