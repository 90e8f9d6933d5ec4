#include "largepagespause.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace core {

LargePagesPause::LargePagesPause()
{
#if defined(__linux__) && defined(PR_SET_THP_DISABLE)
    // Already off (an outer pause, or the process started so): left as it is, and so restored.
    if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0)
        m_paused = ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
#endif
}

LargePagesPause::~LargePagesPause()
{
#if defined(__linux__) && defined(PR_SET_THP_DISABLE)
    if (m_paused)
        ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
#endif
}

} // namespace core
