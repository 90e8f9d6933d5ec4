#pragma once

namespace core {

// Keeps the process from taking new memory in large pages while it stands (Linux's
// transparent huge pages, which AdviseLargeHeapPages asks for), and gives back the setting it
// found when it goes; a pause made while one stands leaves the setting to the outer one. The
// switch is the process's: it holds for every thread (pauses on two threads at once end
// together, when the first ends) and for a program started meanwhile, for its whole life.
// Where the system has no such switch, or refuses it, it changes nothing.
//
// Large pages pay where memory is filled at once. A split's lists grow a little at a time
// beside its titles, and a large page holds all its 2 MB from the first byte a list reaches
// into it: the split of a book of 58,984 chapters held 3–4 MB more than it used. Once the
// pause ends the system may still gather what was taken into large pages in the background.
class LargePagesPause
{
public:
    LargePagesPause();
    ~LargePagesPause();
    LargePagesPause(const LargePagesPause &) = delete;
    LargePagesPause &operator=(const LargePagesPause &) = delete;

private:
    bool m_paused = false;
    int m_found = 0;  // the setting found, given back
};

} // namespace core
