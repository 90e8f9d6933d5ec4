#include "aloudcontroller.h"

#include "externalspeech.h"
#include "qtspeech.h"

#include <QElapsedTimer>
#include <QTimer>

namespace reader {

// The book's pages as the reading state shows them now, chapter 0 being the front matter.
class AloudController::StatePages : public ShownPages
{
public:
    explicit StatePages(ReaderState &state) : m_state(state) {}

    int LastChapter() const override { return m_state.ChapterCount(); }
    ShownPart Shown(int chapter, qint64 storedAt, double lead) override
    {
        if (chapter == 0 && !m_state.HasFrontMatter())
            return {};
        const int page = chapter - (m_state.HasFrontMatter() ? 0 : 1);
        auto [shown, window] = m_state.ShownPart(page, storedAt, lead);
        return {std::move(shown), window.end >= m_state.Book().PageSize(page)};
    }

private:
    ReaderState &m_state;
};

AloudController::AloudController(ReaderState &state, ReaderView &view, EngineMaker makeEngine,
                                 Clock clock)
    : m_state(state),
      m_view(view),
      m_settingsFile(state.SettingsFile()),
      m_makeEngine(std::move(makeEngine)),
      m_clock(std::move(clock)),
      m_pages(std::make_unique<StatePages>(state))
{
}

AloudController::~AloudController()
{
    // The voice is stopped and told nothing more, without telling a view that may be going.
    if (m_engine) {
        m_engine->SetListener({});
        m_engine->Stop();
    }
}

std::unique_ptr<SpeechEngine> AloudController::DefaultEngine(const SpeechSettings &settings)
{
    if (settings.engine == SpeechSettings::Engine::External)
        return std::make_unique<ExternalSpeech>(settings.command);
    auto voice = std::make_unique<QtSpeech>();
    if (!settings.voice.isEmpty())
        voice->SetVoiceName(settings.voice);
    voice->SetRate(settings.rate / 10.0);
    voice->SetPitch(settings.pitch / 10.0);
    return voice;
}

qint64 AloudController::SteadyClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void AloudController::Start(std::optional<qsizetype> shownOffset)
{
    const int page = m_state.CurrentPage();
    if (page < 0)
        return;
    const qsizetype offset = shownOffset.value_or(m_view.TopLineOffset());
    const int chapter = page + (m_state.HasFrontMatter() ? 0 : 1);
    StartAt(chapter, m_state.StoredOffsetOfShown(offset));
}

void AloudController::StartAt(int chapter, qsizetype storedOffset)
{
    // A new reading has a voice of its own: the settings may have changed since the last.
    // The reading it replaces ends quietly; the mark moves on with the new one.
    if (m_aloud) {
        m_quiet = true;
        m_aloud->Stop();
        m_quiet = false;
    }
    if (m_engine)
        m_engine->SetListener({});
    m_aloud.reset();
    m_engine = m_makeEngine(SpeechSettings::Read(m_settingsFile));
    m_aloud = std::make_unique<ReadAloud>(
        *m_engine, *m_pages, [this](const SpokenSentence &sentence) { Started(sentence); },
        [this](const QByteArray &message) { Ended(message); });
    m_aloud->StopAtChapterEnd(m_sleep == Sleep::ChapterEnd);
    m_followedPage = -1;
    m_aloud->Start(chapter, storedOffset);
}

void AloudController::Started(const SpokenSentence &sentence)
{
    if (m_sleepAt >= 0 && m_clock() >= m_sleepAt) {
        m_aloud->Stop();
        return;
    }
    if (m_followedPage >= 0 && m_state.CurrentPage() >= 0 && m_state.CurrentPage() != m_followedPage) {
        // The reader went elsewhere: the voice follows, once this sentence's call has returned
        // (the reading is replaced, and it is the one calling).
        m_quiet = true;
        m_aloud->Stop();
        m_quiet = false;
        QTimer::singleShot(0, &m_context, [this] { Start(); });
        return;
    }
    ShowChapterOf(sentence);
    m_followedPage = m_state.CurrentPage();
    if (!m_state.PageIsWindowed()) {
        m_view.ShowSpokenRange(sentence.shownStart, sentence.shownEnd - sentence.shownStart);
        return;
    }
    // The voice holds a part of a long chapter of its own, and the view another window of
    // it: the sentence is found in the view by its bytes of the chapter.
    const auto [start, end] = m_state.ShownRangeOfStored(sentence.storedStart, sentence.storedEnd);
    m_view.ShowSpokenRange(start, end - start);
}

void AloudController::ShowChapterOf(const SpokenSentence &sentence)
{
    const int page = sentence.chapter - (m_state.HasFrontMatter() ? 0 : 1);
    if (page == m_state.CurrentPage())
        return;
    // As paging on does: the chapter shows at its top, its row selected.
    if (sentence.chapter >= 1)
        m_state.ShowChapter(sentence.chapter);
    else
        m_state.FirstPage();
}

void AloudController::Ended(const QByteArray &message)
{
    if (m_quiet)
        return;
    m_view.ShowSpokenRange(0, 0);
    // The sleep timer has done its work; the next reading runs until stopped.
    m_sleep = Sleep::Off;
    m_sleepAt = -1;
    if (!message.isEmpty())
        m_view.ShowMessage(message);
}

void AloudController::Stop()
{
    if (m_aloud)
        m_aloud->Stop();
}

void AloudController::TogglePause()
{
    if (!IsReading())
        return;
    if (m_aloud->IsPaused())
        m_aloud->Resume();
    else
        m_aloud->Pause();
}

void AloudController::Next()
{
    if (m_aloud)
        m_aloud->Next();
}

void AloudController::Previous()
{
    if (m_aloud)
        m_aloud->Previous();
}

void AloudController::SetSleep(Sleep sleep)
{
    m_sleep = sleep;
    const qint64 minutes = sleep == Sleep::Minutes15 ? 15 : sleep == Sleep::Minutes30 ? 30 : sleep == Sleep::Minutes60 ? 60 : 0;
    m_sleepAt = minutes > 0 ? m_clock() + minutes * 60 * 1000 : -1;
    if (m_aloud)
        m_aloud->StopAtChapterEnd(sleep == Sleep::ChapterEnd);
}

void AloudController::SetSettings(const SpeechSettings &settings)
{
    settings.Write(m_settingsFile);
    Reshown();
}

void AloudController::Reshown()
{
    if (!IsReading())
        return;
    const std::optional<SpokenSentence> current = m_aloud->Current();
    if (!current)
        return;
    StartAt(current->chapter, current->storedStart);
}

} // namespace reader
