#include "heappages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace core {

void AdviseLargeHeapPages()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t Step = std::size_t(64) << 20;
    constexpr std::uintptr_t LargePage = std::uintptr_t(2) << 20;
    // Every growth of the heap takes a step more than asked, and the heap keeps a step when it
    // gives memory back, so the advised part is never returned and taken again unadvised.
    // A block is mapped on its own only when the free step at the heap's top cannot hold it,
    // and then only from this size on; blocks of any size short of the step (a book's read
    // blocks, the lists of a book of tens of thousands of chapters) come from the heap.
    mallopt(M_TOP_PAD, int(Step));
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Small blocks are taken until the heap grows by its first step, then given back.
    const char *before = static_cast<const char *>(sbrk(0));
    std::vector<void *> blocks;
    blocks.reserve(64);
    while (blocks.size() < 64 && static_cast<const char *>(sbrk(0)) - before < std::ptrdiff_t(Step / 2)) {
        void *block = std::malloc(120 << 10);
        if (!block)
            break;
        blocks.push_back(block);
    }
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (!blocks.empty()) {
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(blocks.front()) + LargePage - 1) & ~(LargePage - 1);
        if (end > from)
            madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
        // The heap below the first large page is filled 4 KB at a page fault each, and that
        // part is where the first allocations go back to: filled in one call, it costs an open
        // of a book of thousands of chapters a few hundred faults less (about 2 ms on a
        // virtual machine, where each fault is dear). A system without the call refuses it.
        const std::uintptr_t head = reinterpret_cast<std::uintptr_t>(blocks.front()) & ~std::uintptr_t(4095);
        const std::uintptr_t headEnd = std::min(from, end);
        if (headEnd > head)
            madvise(reinterpret_cast<void *>(head), headEnd - head, MADV_POPULATE_WRITE);
#endif
    }
    for (void *block : blocks)
        std::free(block);
#endif
}

} // namespace core
