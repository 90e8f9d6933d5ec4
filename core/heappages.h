#pragma once

namespace core {

// Asks the system to back the heap with large pages where it gives them on request (Linux's
// transparent huge pages in their "madvise" setting): an open of a book of many chapters
// makes hundreds of thousands of small allocations, and the system filling their memory 4 KB
// at a time took most of the open. The heap then grows in steps of 64 MB, of which the first
// is advised at once; memory is still taken only as it is touched, but for the part of the
// heap below the first large page (less than 2 MB), which is filled at once. A block of any
// size the free step holds comes from the heap (a split, whose lists grow a little at a time,
// pauses large pages: LargePagesPause). To be called first in main, before any thread
// starts; where the system or the C library gives no such pages it changes nothing.
void AdviseLargeHeapPages();

} // namespace core
