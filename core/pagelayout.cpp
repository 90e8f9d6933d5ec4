#include "pagelayout.h"

#include "booksplitter.h"

namespace core {

PageLayout PageLayout::Of(const SplitResult &split)
{
    // A result whose sizes do not cover its chapters (a split that did not end) has no pages.
    if (split.chapterSizes.size() != split.chapterCount)
        return {};
    return {!split.frontMatterFile.isEmpty(), split.chapterSizes};
}

} // namespace core
