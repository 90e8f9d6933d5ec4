#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace core {

// Writes whole files on a thread of its own, beside the caller's writing: creating files costs
// the system far more than making their bytes, and two threads create a folder's files faster
// than one. Each file is written as WriteFileBytes writes it (WriteMode::Cache), or left as it
// is when compareFirst is given and it already holds the bytes. The bytes waiting stay under
// a limit: Write waits while they are over it. Dropping the writer waits for the files given.
class BackgroundWriter
{
public:
    explicit BackgroundWriter(qsizetype pendingLimit);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    void Write(QString path, QByteArray bytes, bool compareFirst);
    // Waits until every file given is written. False, with the system's error number of the
    // first that could not be written in error, when any could not.
    bool Finish(int *error);

private:
    struct Job
    {
        QString path;
        QByteArray bytes;
        bool compareFirst = false;
    };

    void Run();

    qsizetype m_pendingLimit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    qsizetype m_pendingBytes = 0;
    bool m_busy = false;
    bool m_closing = false;
    bool m_failed = false;
    int m_error = 0;
    std::thread m_thread;
};

} // namespace core
