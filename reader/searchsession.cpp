/*
 * Runs a search through a SearchWorker and gathers its hits for stepping through. After Start, the
 * caller calls Continue again and again to move what the worker found into m_hits; NextFrom and
 * PreviousFrom give indexes into that list, and SetCurrent makes one current. Stop clears all but
 * the query and parks the worker in m_stopped until its thread ends.
 */
#include "searchsession.h"

namespace reader {

// Waits for the threads of all workers, parked ones too; what the source's readers refer to must
// live until then.
SearchSession::~SearchSession() = default;

QString SearchSession::QueryError(const core::SearchQuery &query)
{
    return core::QueryError(query);
}

bool SearchSession::Start(const core::SearchQuery &query, Source source)
{
    // Comes before the checks, so a refused query also drops the old search and its hits.
    Stop();
    m_query = query;
    if (query.text.isEmpty() || !QueryError(query).isEmpty() || !source.reader)
        return false;
    m_source = std::move(source);
    m_worker = std::make_unique<SearchWorker>(m_source.stream ? m_source.stream() : m_source.reader(), m_source.pageCount, m_query, m_source.form,
                                              m_source.openings, m_source.hitLimit);
    return true;
}

QList<core::PageHits> SearchSession::Continue(int milliseconds)
{
    if (!m_worker)
        return {};
    QList<core::PageHits> found = m_worker->Take(milliseconds);
    for (const core::PageHits &page : found) {
        for (const core::TextHit &hit : page.hits)
            m_hits.append({page.page, hit});
    }
    return found;
}

void SearchSession::Stop()
{
    // Page numbers mean nothing across sources: a kept page 3 would otherwise answer for the next
    // book's page 3.
    m_textPage = {-1, {}};
    m_textReader = nullptr;
    // A stopped search is waited for only when the session goes, so that stopping never
    // holds up the window.
    std::erase_if(m_stopped, [](const std::unique_ptr<SearchWorker> &search) { return search->Ended(); });
    if (m_worker) {
        m_worker->Stop();
        m_stopped.push_back(std::move(m_worker));
    }
    m_source = {};
    m_hits.clear();
    m_current = -1;
}

int SearchSession::NextFrom(int page, qsizetype offset) const
{
    if (m_hits.isEmpty())
        return -1;
    int k = m_current + 1;
    if (m_current < 0 || m_hits[m_current].page != page) {
        k = 0;
        // A hit starting exactly at the offset counts here but not in PreviousFrom: with hits at
        // 10 and 40 and offset 40, this finds 40 and PreviousFrom finds 10.
        while (k < m_hits.size() && (m_hits[k].page < page || (m_hits[k].page == page && m_hits[k].hit.start < offset)))
            ++k;
    }
    return k < m_hits.size() ? k : 0;
}

int SearchSession::PreviousFrom(int page, qsizetype offset) const
{
    if (m_hits.isEmpty())
        return -1;
    int k = m_current - 1;
    if (m_current < 0 || m_hits[m_current].page != page) {
        k = int(m_hits.size()) - 1;
        while (k >= 0 && (m_hits[k].page > page || (m_hits[k].page == page && m_hits[k].hit.start >= offset)))
            --k;
    }
    return k >= 0 ? k : int(m_hits.size()) - 1;
}

QByteArray SearchSession::PageText(int page) const
{
    if (page < 0 || page >= m_source.pageCount || !m_source.reader)
        return {};
    // A null text is not taken as kept, so such a page is read again.
    if (page != m_textPage.first || m_textPage.second.isNull()) {
        if (!m_textReader)
            m_textReader = m_source.reader();
        m_textPage = {page, m_textReader(page)};
    }
    return m_textPage.second;
}

} // namespace reader
