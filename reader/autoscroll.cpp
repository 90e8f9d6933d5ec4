#include "autoscroll.h"

#include "speechsettings.h"

namespace reader {

AutoScroll::AutoScroll(ReaderState &state, ReaderView &view)
    : m_state(state), m_view(view), m_settingsFile(state.SettingsFile())
{
}

void AutoScroll::Start()
{
    if (m_state.CurrentPage() < 0)
        return;
    m_speed = SpeechSettings::Read(m_settingsFile).scrollSpeed;
    m_running = true;
    m_owed = 0;
    m_heldAtEnd = 0;
}

void AutoScroll::Pause()
{
    m_running = false;
}

void AutoScroll::SetSpeed(int linesPerMinute)
{
    m_speed = qBound(SpeechSettings::LeastScrollSpeed, linesPerMinute, SpeechSettings::MostScrollSpeed);
    // Read again at the write: the other settings of the section stay as the file holds them.
    SpeechSettings settings = SpeechSettings::Read(m_settingsFile);
    settings.scrollSpeed = m_speed;
    settings.Write(m_settingsFile);
}

void AutoScroll::Faster()
{
    SetSpeed(m_speed + qMax(1, m_speed / 10));
}

void AutoScroll::Slower()
{
    SetSpeed(m_speed - qMax(1, m_speed / 10));
}

void AutoScroll::Advance(qint64 milliseconds)
{
    if (!m_running || milliseconds <= 0)
        return;
    const qint64 perLine = 60 * 1000 / m_speed;
    m_owed += milliseconds;
    while (m_running && m_owed >= perLine) {
        m_owed -= perLine;
        StepLine();
    }
}

double AutoScroll::LineFraction() const
{
    if (!m_running || m_heldAtEnd > 0)
        return 0;
    return double(m_owed) / double(60 * 1000 / m_speed);
}

void AutoScroll::StepLine()
{
    if (m_state.CurrentPage() < 0) {
        m_running = false;
        return;
    }
    if (m_view.ScrollText(ReaderView::Scroll::LineDown)) {
        m_heldAtEnd = 0;
        return;
    }
    // The chapter's end is shown: its last lines are read before the next chapter comes.
    if (++m_heldAtEnd < m_linesInView)
        return;
    m_heldAtEnd = 0;
    if (m_state.CurrentPage() + 1 >= m_state.PageCount()) {
        m_running = false;  // the book's end
        return;
    }
    m_state.NextChapter();
}

} // namespace reader
