#include "backgroundwriter.h"

namespace core {

namespace {

// The files that wake the thread when their bytes are fewer than a quarter of the limit.
constexpr size_t WakeFiles = 8;

} // namespace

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

bool BackgroundWriter::Offer(QByteArray name, QByteArrayView bytes, bool compareFirst)
{
    std::unique_lock lock(m_mutex);
    if (m_pendingBytes > 0 && m_pendingBytes + bytes.size() > m_pendingLimit)
        return false;
    QByteArray buffer;
    if (!m_spare.empty()) {
        buffer = std::move(m_spare.back());
        m_spare.pop_back();
        m_spareBytes -= buffer.capacity();
    }
    m_pendingBytes += bytes.size();
    lock.unlock();
    buffer.resize(0);
    buffer.append(bytes);
    lock.lock();
    m_jobs.push_back({std::move(name), std::move(buffer), compareFirst});
    // Woken only when it waits, and then for a few files at once: waking a thread costs more
    // than writing a small file. Finish wakes it for the rest.
    const bool wake = m_idle && (m_pendingBytes >= m_pendingLimit / 4 || m_jobs.size() >= WakeFiles);
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    return true;
}

bool BackgroundWriter::Finish(int *error)
{
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    m_finishing = false;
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
            m_idle = true;
            m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            m_idle = false;
            if (m_jobs.empty())
                return;  // closing, and every file is written
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        int why = 0;
        const bool written = (job.compareFirst && m_folder.Holds(job.name, job.bytes))
                             || m_folder.Write(job.name, job.bytes, &why);
        bool finishing = false;
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
            finishing = m_finishing;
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
        if (finishing)
            m_changed.notify_all();
    }
}

} // namespace core
