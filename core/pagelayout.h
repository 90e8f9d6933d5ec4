#pragma once

#include <QList>

namespace core {

struct SplitResult;

// Where the pages of a split book lie in its text: the chapters, by their sizes, end the
// text; the text before them is page 0 when frontMatterPage says so, and no page at all
// otherwise (a front matter of blanks and volume lines alone). The one description of the
// pages that every reader of the book's text as pages (the view, the search, the bench)
// lays them out by.
struct PageLayout
{
    bool frontMatterPage = false;
    QList<qint64> chapterSizes;

    // The pages the split made: its front matter, when it wrote one, is a page.
    static PageLayout Of(const SplitResult &split);

    int PageCount() const { return int(chapterSizes.size()) + (frontMatterPage ? 1 : 0); }
};

} // namespace core
