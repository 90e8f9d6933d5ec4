#pragma once

#include "readerstate.h"
#include "readerview.h"

#include <QString>

namespace reader {

// The text scrolling by itself at the reader's pace, on across chapter ends as paging on does.
// The view moves by whole lines; between them LineFraction tells how far the next one has
// come, for a view that can show the text moved by a part of a line (smooth scrolling): at a chapter's end the last lines stay shown as long as it takes to read
// them at that pace, then the next chapter shows at its top. The book's end pauses it. The
// speed, in lines per minute, is kept in section "朗读" (滚屏速度). Time is given by the caller,
// so the pace does not depend on how often the caller looks.
class AutoScroll
{
public:
    AutoScroll(ReaderState &state, ReaderView &view);

    // Runs from now at the kept speed; nothing without a page shown.
    void Start();
    void Pause();
    bool IsRunning() const { return m_running; }

    // Lines per minute; Faster and Slower step by about a tenth (at least one line), and the
    // speed is kept.
    int Speed() const { return m_speed; }
    void SetSpeed(int linesPerMinute);
    void Faster();
    void Slower();

    // How many lines the view shows: what stays to be read when a chapter's end is shown.
    void SetLinesInView(int lines) { m_linesInView = qMax(1, lines); }

    // Milliseconds have passed: the lines due are scrolled.
    void Advance(qint64 milliseconds);
    // How far the next line has come, from 0 to below 1; 0 when paused or when the chapter's
    // end is shown (the text cannot move on there).
    double LineFraction() const;

private:
    void StepLine();

    ReaderState &m_state;
    ReaderView &m_view;
    Settings &m_settingsFile;  // the reading state's
    int m_speed = 20;
    int m_linesInView = 20;
    bool m_running = false;
    qint64 m_owed = 0;    // milliseconds toward the next line
    int m_heldAtEnd = 0;  // lines' time spent on a chapter's shown end
};

} // namespace reader
