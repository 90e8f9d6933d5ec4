#pragma once

#include "core/booksearch.h"
#include "core/shownsearch.h"

#include <QList>

#include <functional>
#include <memory>

class QThread;

namespace reader {

// Searches the pages of a book on a thread of its own, so that an expression that costs much
// never holds up the window; the window takes the pages with hits as they come.
//
// The pages are searched as they are shown (core::ShownSearch with the form given; the hits
// stay in the stored bytes). A volume's lines stand at the end of the page before the one it
// opens; they are searched where the view shows them, at the top of the page they open, when
// the page before ends in them (core::VolumeLinesStart; for the first page, whenever it opens
// any: they then stand in a front matter that is no page), and their hits there count back
// from that page's start (negative offsets). The pages, the query and the form are the worker's own copies. An expression's work over the whole
// book comes out of one budget; when it runs out (or the expression is invalid) the search
// ends there with that outcome. Stop asks the thread to end and returns at once: it ends
// within one bounded match call. The destructor asks it to stop and waits for it.
class SearchWorker
{
public:
    // Per page, the titles of the volumes it opens (most pages: none).
    using Openings = QList<QList<QByteArray>>;
    // The hits a search lists at most: a text found on nearly every line of a book of a
    // gigabyte would hold its every hit (some 40 bytes each) for a list no one reads through.
    static constexpr qsizetype DefaultHitLimit = 1000000;
    SearchWorker(core::BookPages pages, core::SearchQuery query, core::ShownForm form = {}, Openings openings = {});
    // Pages read one at a time on the worker's thread (page 0 to pageCount - 1): only the page
    // searched is in memory. readPage must be safe to call on another thread; the bytes it
    // gives need stay valid only until its next call.
    using PageReader = std::function<QByteArray(int page)>;
    // hitLimit: the search ends after so many hits (Capped then tells that more stand).
    SearchWorker(PageReader readPage, int pageCount, core::SearchQuery query, core::ShownForm form = {},
                 Openings openings = {}, qsizetype hitLimit = DefaultHitLimit);
    ~SearchWorker();
    SearchWorker(const SearchWorker &) = delete;
    SearchWorker &operator=(const SearchWorker &) = delete;

    // The pages with hits found since the last call, in page order; waits up to the given time
    // for one when none is there yet and the search goes on.
    QList<core::PageHits> Take(int milliseconds);
    // Every page searched (or the search ended early) and every page with hits taken.
    bool Finished() const;
    // The thread has ended (Finished or stopped).
    bool Ended() const;
    // Ok, or why the search ended before the last page.
    core::RegexOutcome Outcome() const;
    // The search ended at its hit limit with more hits left.
    bool Capped() const;
    void Stop();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
};

} // namespace reader
