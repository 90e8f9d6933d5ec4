#include "backgroundwriter.h"

namespace core {

BackgroundWriter::BackgroundWriter(const CacheFolder &folder, qsizetype pendingLimit)
    : m_folder(folder), m_pendingLimit(pendingLimit), m_thread([this] { Run(); })
{
}

BackgroundWriter::~BackgroundWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundWriter::Write(QByteArray name, QByteArrayView bytes, bool compareFirst)
{
    std::unique_lock lock(m_mutex);
    // One file larger than the limit still goes: the limit holds back only what follows it.
    m_changed.wait(lock, [this] { return m_pendingBytes == 0 || m_pendingBytes < m_pendingLimit; });
    QByteArray buffer;
    if (!m_spare.empty()) {
        buffer = std::move(m_spare.back());
        m_spare.pop_back();
        m_spareBytes -= buffer.capacity();
    }
    lock.unlock();
    buffer.resize(0);
    buffer.append(bytes);
    lock.lock();
    m_pendingBytes += buffer.size();
    m_jobs.push_back({std::move(name), std::move(buffer), compareFirst});
    lock.unlock();
    m_changed.notify_all();
}

bool BackgroundWriter::Finish(int *error)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

void BackgroundWriter::Run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;  // closing, and every file is written
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        int why = 0;
        const bool written = (job.compareFirst && m_folder.Holds(job.name, job.bytes))
                             || m_folder.Write(job.name, job.bytes, &why);
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
            m_pendingBytes -= job.bytes.size();
            // The buffers kept hold no more than the limit of what waits: the writer's memory
            // stays twice the limit.
            if (m_spareBytes + job.bytes.capacity() <= m_pendingLimit) {
                m_spareBytes += job.bytes.capacity();
                m_spare.push_back(std::move(job.bytes));
            }
            if (!written && !m_failed) {
                m_failed = true;
                m_error = why;
            }
        }
        m_changed.notify_all();
    }
}

} // namespace core
