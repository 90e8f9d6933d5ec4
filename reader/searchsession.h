#pragma once

#include "searchworker.h"

#include "core/booksearch.h"
#include "core/regexoutcome.h"
#include "core/shownsearch.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace reader {

// A hit found by a search of the open book.
struct FoundHit
{
    int page = 0;
    core::TextHit hit;
};

// One search of a book at a time and the hits it found, in book order; which hit is the
// current one. The search runs on a thread of its own (SearchWorker); starting one drops the
// one before. Knows pages only by number: showing a hit is the caller's.
class SearchSession
{
public:
    // What a search reads: a page reader made for each thread that reads (the worker's, and
    // the caller's for PageText), the pages' count, the form they are shown in and the volumes
    // each page opens.
    struct Source
    {
        std::function<SearchWorker::PageReader()> reader;
        // The worker's pages, read in order; none: reader.
        std::function<SearchWorker::PageReader()> stream;
        int pageCount = 0;
        core::ShownForm form;
        SearchWorker::Openings openings;
        qsizetype hitLimit = SearchWorker::DefaultHitLimit;
    };

    SearchSession() = default;
    ~SearchSession();
    SearchSession(const SearchSession &) = delete;
    SearchSession &operator=(const SearchSession &) = delete;

    // Why the query cannot be run, in the engine's words; empty when it can.
    static QString QueryError(const core::SearchQuery &query);
    // Starts searching the source for the query, dropping the search before; false for an
    // empty query or one that cannot be run (QueryError).
    bool Start(const core::SearchQuery &query, Source source);
    // Waits up to the given time for hits; the hits found meanwhile, page by page.
    QList<core::PageHits> Continue(int milliseconds);
    bool Running() const { return m_worker && !m_worker->Finished(); }
    core::RegexOutcome Outcome() const { return m_worker ? m_worker->Outcome() : core::RegexOutcome(); }
    // The search ended at the source's hit limit: more hits stand than are listed.
    bool Capped() const { return m_worker && m_worker->Capped(); }
    // Ends the search at once (its thread ends on its own, within one bounded match call) and
    // forgets its hits.
    void Stop();

    const QList<FoundHit> &Hits() const { return m_hits; }
    int Current() const { return m_current; }
    void SetCurrent(int k) { m_current = k; }
    // The hit after the current one, or, when the current one is not on the page shown, the
    // first at or after the place (page, offset in its stored text); round from the last hit
    // to the first. -1 without hits.
    int NextFrom(int page, qsizetype offset) const;
    // The same backwards: the hit before the current one, or the last before the place.
    int PreviousFrom(int page, qsizetype offset) const;

    // A page's text as searched; the page asked for last is kept, as the rows on screen come
    // from a few pages asked for in turn.
    QByteArray PageText(int page) const;

private:
    core::SearchQuery m_query;
    Source m_source;
    std::unique_ptr<SearchWorker> m_worker;
    std::vector<std::unique_ptr<SearchWorker>> m_stopped;  // until their threads end
    QList<FoundHit> m_hits;
    int m_current = -1;
    mutable std::pair<int, QByteArray> m_textPage{-1, {}};
    mutable SearchWorker::PageReader m_textReader;
};

} // namespace reader
