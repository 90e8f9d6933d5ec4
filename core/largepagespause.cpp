#include "largepagespause.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace core {

namespace {

#if defined(__linux__) && defined(PR_SET_THP_DISABLE)
// Off for all memory is 1; newer kernels also say 3, off but for memory that asks for large
// pages (as the heap does), which is set by this flag.
constexpr int OffButAdvised = 1 << 1;
#endif

} // namespace

LargePagesPause::LargePagesPause()
{
#if defined(__linux__) && defined(PR_SET_THP_DISABLE)
    const int found = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    // Off for all memory already (an outer pause, or the process started so): left as it is.
    if (found < 0 || found == 1)
        return;
    if (::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) {
        m_paused = true;
        m_found = found;
    }
#endif
}

LargePagesPause::~LargePagesPause()
{
#if defined(__linux__) && defined(PR_SET_THP_DISABLE)
    if (!m_paused)
        return;
    if (m_found == 0)
        ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    else
        ::prctl(PR_SET_THP_DISABLE, 1, m_found & OffButAdvised, 0, 0);
#endif
}

} // namespace core
