#pragma once

#include "bookdisplayoptions.h"
#include "openedbook.h"
#include "searchsession.h"

#include <optional>

namespace reader {

// What a search of the open book reads: its pages as its split left them (in order straight
// through the book where it can, else from the cache), searched in the form the options show
// them (lines joined as they say for this book, script, hidden lines, cleaning rules) with the
// volumes each page opens. None when the book's text cannot be read (a cache not written
// whole over a book that changed since). The book must outlive the search.
std::optional<SearchSession::Source> SearchSourceOf(OpenedBook &book, const BookDisplayOptions &options);

} // namespace reader
