#include "searchsource.h"

namespace reader {

std::optional<SearchSession::Source> SearchSourceOf(OpenedBook &book, const BookDisplayOptions &options)
{
    // A cache that could not be written whole gives the pages from the book.
    if (!book.CacheComplete() && book.PagesFromBook().PageCount() != book.PageCount())
        return std::nullopt;
    const QSet<QByteArray> *hidden = options.HideRepeated() ? &book.RepeatedLines() : nullptr;
    return SearchSession::Source{.reader = [&book] { return book.PageReader(); },
                                 .stream = [&book] { return book.PageStream(); },
                                 .pageCount = book.PageCount(),
                                 .form = options.SearchForm(options.Joins(book.LooksHardWrapped()), hidden),
                                 .openings = book.VolumeOpenings()};
}

} // namespace reader
