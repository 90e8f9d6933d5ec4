#pragma once

#include "readaloud.h"
#include "readerstate.h"
#include "readerview.h"
#include "speechengine.h"
#include "speechsettings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace reader {

// Reading the open book aloud in the window: what is spoken is the pages as the view shows
// them, from the selection or the line at the top, on across chapter ends. The page of the
// sentence being spoken is shown and the sentence marked and kept in view, so the place read
// to follows the voice and is kept as when paging. The voice and its settings come from
// section "朗读" of the settings file at every start. When the voice fails (no engine, no
// Chinese voice, a speech program that cannot run) the reader is told once why and what to
// install or set; the page stays as it is, for reading by eye. A reader who goes to another
// page while listening (the list, paging, a search hit) takes the voice along: it goes on from
// the top line of the page shown.
class AloudController
{
public:
    using EngineMaker = std::function<std::unique_ptr<SpeechEngine>(const SpeechSettings &)>;
    using Clock = std::function<qint64()>;  // milliseconds, never going back

    // The sleep timer: reading ends after the time (at the end of the sentence then spoken),
    // or at the end of the chapter being read.
    enum class Sleep { Off, Minutes15, Minutes30, Minutes60, ChapterEnd };

    AloudController(ReaderState &state, ReaderView &view, EngineMaker makeEngine = DefaultEngine,
                    Clock clock = SteadyClock);
    ~AloudController();

    // Starts reading the page shown at the byte shownOffset of its shown text (the selection's
    // start), else at the line at the top; reading already under way starts anew there.
    // Nothing without a page shown.
    void Start(std::optional<qsizetype> shownOffset = std::nullopt);
    void Stop();
    void TogglePause();
    void Next();
    void Previous();
    bool IsReading() const { return m_aloud && m_aloud->IsReading(); }
    bool IsPaused() const { return m_aloud && m_aloud->IsPaused(); }

    void SetSleep(Sleep sleep);
    Sleep SleepSetting() const { return m_sleep; }

    SpeechSettings Settings() const { return SpeechSettings::Read(m_settingsFile); }
    // Keeps the settings; reading under way goes on with them from the sentence being spoken.
    void SetSettings(const SpeechSettings &settings);

    // The page shown was shown anew with other display settings: reading under way goes on
    // from the sentence being spoken, as the page now shows it.
    void Reshown();

    // The system's voice (Qt's text-to-speech) or the external command, as set.
    static std::unique_ptr<SpeechEngine> DefaultEngine(const SpeechSettings &settings);
    static qint64 SteadyClock();

private:
    class StatePages;

    void StartAt(int chapter, qsizetype storedOffset);
    void Started(const SpokenSentence &sentence);
    void Ended(const QByteArray &message);
    void ShowChapterOf(const SpokenSentence &sentence);

    ReaderState &m_state;
    ReaderView &m_view;
    reader::Settings &m_settingsFile;  // the reading state's
    EngineMaker m_makeEngine;
    Clock m_clock;
    std::unique_ptr<StatePages> m_pages;
    std::unique_ptr<SpeechEngine> m_engine;
    std::unique_ptr<ReadAloud> m_aloud;
    Sleep m_sleep = Sleep::Off;
    qint64 m_sleepAt = -1;  // the clock's time at which reading ends; -1: none
    bool m_quiet = false;   // a reading being replaced ends without a word
    int m_followedPage = -1;  // the page the voice was last shown on; -1: none yet
    QObject m_context;        // for the restart after the reader moved, dropped with this
};

} // namespace reader
