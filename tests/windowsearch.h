#pragma once

#include "reader/openedbook.h"
#include "reader/searchworker.h"

#include "core/booksearch.h"
#include "core/shownsearch.h"

#include <QList>
#include <QString>

#include <limits>

namespace testsupport {

// Every hit of the query in a split book, page by page, as the window's search finds them:
// the book's pages read in order as the open book gives them to the search's thread, searched
// as shown in the form given, with no limit to the hits listed.
inline QList<core::PageHits> SearchAsTheWindow(const QString &bookPath, const QString &dataRoot,
                                               const core::SplitResult &split, const core::SearchQuery &query,
                                               const core::ShownForm &form = {}, core::RegexOutcome *outcome = nullptr)
{
    const reader::OpenedBook book(bookPath, dataRoot, split);
    reader::SearchWorker worker(book.PageStream(), book.PageCount(), query, form, book.VolumeOpenings(),
                                std::numeric_limits<qsizetype>::max());
    QList<core::PageHits> pages;
    while (!worker.Finished())
        pages += worker.Take(1000);
    if (outcome)
        *outcome = worker.Outcome();
    return pages;
}

} // namespace testsupport
