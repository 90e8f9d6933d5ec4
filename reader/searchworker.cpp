#include "searchworker.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace reader {

// What the thread and the window share; the thread holds it too, so it outlives neither.
struct SearchWorker::Shared
{
    mutable QMutex mutex;
    QWaitCondition found;
    QList<core::PageHits> pending;
    core::RegexOutcome outcome;
    bool capped = false;
    bool done = false;
    std::atomic_bool stop = false;
};

SearchWorker::SearchWorker(core::BookPages pages, core::SearchQuery query, core::ShownForm form, Openings openings)
    : SearchWorker(
          // The pages' text is shared, not copied; the lambda keeps it alive.
          [pages](int page) {
              const QByteArrayView text = pages.Page(page);
              return QByteArray::fromRawData(text.data(), text.size());
          },
          pages.PageCount(), std::move(query), std::move(form), std::move(openings))
{
}

SearchWorker::SearchWorker(PageReader readPage, int pageCount, core::SearchQuery query, core::ShownForm form,
                           Openings openings, qsizetype hitLimit)
    : m_shared(std::make_shared<Shared>())
{
    m_thread.reset(QThread::create([shared = m_shared, readPage = std::move(readPage), pageCount,
                                    query = std::move(query), form = std::move(form),
                                    openings = std::move(openings), hitLimit]() mutable {
        // Made on this thread: the converter it may hold is this thread's alone.
        const core::ShownSearch shown(std::move(form));
        core::RegexBudget budget(core::RegexBudget::DefaultUnits, &shared->stop);
        core::RegexOutcome outcome;
        // The pages are read in order, so whether the page before ended in the lines of the
        // volumes this one opens is known when this one is read. The first page opens with
        // volume lines only when they stand in a front matter that is no page of its own.
        bool previousEndsInVolume = !openings.value(0).isEmpty();
        qsizetype found = 0;
        bool capped = false;
        for (int page = 0; page < pageCount && !shared->stop && !capped; ++page) {
            const QByteArray text = readPage(page);
            const QList<QByteArray> next = openings.value(page + 1);
            const qsizetype kept = next.isEmpty() ? text.size() : core::VolumeLinesStart(text, next);
            const QByteArray before = previousEndsInVolume ? core::VolumeOpening(openings.value(page), text) : QByteArray();
            previousEndsInVolume = kept < text.size();
            QList<core::TextHit> hits = shown.Find(before, QByteArrayView(text).first(kept), query, &outcome, &budget);
            if (!outcome.IsOk())
                break;
            if (hits.isEmpty())
                continue;
            if (hits.size() > hitLimit - found) {
                // Cut down to what is listed, and the room of the rest given back.
                hits.resize(hitLimit - found);
                hits.squeeze();
                capped = true;
            }
            found += hits.size();
            const QMutexLocker lock(&shared->mutex);
            if (!hits.isEmpty())
                shared->pending.append(core::PageHits{page, std::move(hits)});
            shared->found.wakeAll();
        }
        const QMutexLocker lock(&shared->mutex);
        shared->capped = capped;
        shared->outcome = outcome;
        shared->done = true;
        shared->found.wakeAll();
    }));
    m_thread->start();
}

SearchWorker::~SearchWorker()
{
    Stop();
    m_thread->wait();
}

QList<core::PageHits> SearchWorker::Take(int milliseconds)
{
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->pending.isEmpty() && !m_shared->done)
        m_shared->found.wait(&m_shared->mutex, QDeadlineTimer(milliseconds));
    return std::exchange(m_shared->pending, {});
}

bool SearchWorker::Finished() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->done && m_shared->pending.isEmpty();
}

bool SearchWorker::Ended() const
{
    return m_thread->isFinished();
}

core::RegexOutcome SearchWorker::Outcome() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->outcome;
}

bool SearchWorker::Capped() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->capped;
}

void SearchWorker::Stop()
{
    m_shared->stop = true;
}

} // namespace reader
