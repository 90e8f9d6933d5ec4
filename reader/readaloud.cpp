#include "readaloud.h"

#include "core/codepage.h"

#include <algorithm>

namespace reader {

ReadAloud::ReadAloud(SpeechEngine &engine, ShownPages &pages, SentenceStarted started, Ended ended)
    : m_engine(engine), m_pages(pages), m_started(std::move(started)), m_ended(std::move(ended))
{
    m_engine.SetListener([this](SpeechEngine::Event event, const QByteArray &problem) { Heard(event, problem); });
}

void ReadAloud::Take(ShownPart part)
{
    m_shown = std::move(part.shown);
    m_toChapterEnd = part.toChapterEnd;
    m_text = core::FromGbk(m_shown.text);
    m_sentences = core::SplitSentences(m_text);
    m_byteOf = core::Utf16ByteOffsets(m_shown.text);
    if (m_byteOf.size() != size_t(m_text.size()) + 1)
        m_byteOf.assign(size_t(m_text.size()) + 1, 0);  // never expected; stay in range
    m_current = 0;
}

qsizetype ReadAloud::SentenceEndingAfter(qsizetype shown) const
{
    const auto holding = std::find_if(m_sentences.begin(), m_sentences.end(), [&](const core::SentenceSpan &s) {
        return m_byteOf[size_t(s.end)] > shown;
    });
    return holding == m_sentences.end() ? -1 : holding - m_sentences.begin();
}

bool ReadAloud::Load(int chapter, qint64 storedAt)
{
    if (chapter > m_pages.LastChapter())
        return false;
    m_chapter = chapter;
    if (LoadPartFrom(storedAt))
        return true;
    // A place after the chapter's last sentence: its last sentence.
    if (!m_sentences.isEmpty()) {
        m_current = m_sentences.size() - 1;
        return true;
    }
    return LoadFromStart(chapter + 1);
}

bool ReadAloud::LoadFromStart(int chapter)
{
    for (; chapter <= m_pages.LastChapter(); ++chapter) {
        m_chapter = chapter;
        Take(m_pages.Shown(chapter, 0, 0.0));
        // From its first sentence, the lines put before its text (a volume's) too.
        if (!m_sentences.isEmpty())
            return true;
        const qint64 partEnd = m_shown.storedBase + m_shown.stored.size();
        if (!m_toChapterEnd && LoadPartFrom(partEnd))
            return true;
        // An empty chapter or front matter: on to the next.
    }
    return false;
}

bool ReadAloud::LoadPartFrom(qint64 storedAt)
{
    for (qint64 at = storedAt;;) {
        Take(m_pages.Shown(m_chapter, at, 0.0));
        const qsizetype next = SentenceEndingAfter(m_shown.FromStored(at));
        if (next >= 0) {
            m_current = next;
            return true;
        }
        // A part with no sentence after the place: the one after it, while the chapter goes on.
        const qint64 partEnd = m_shown.storedBase + m_shown.stored.size();
        if (m_toChapterEnd || partEnd <= at)
            return false;
        at = partEnd;
    }
}

SpokenSentence ReadAloud::Sentence(qsizetype k) const
{
    const core::SentenceSpan span = m_sentences[k];
    SpokenSentence sentence;
    sentence.chapter = m_chapter;
    sentence.shownStart = m_byteOf[size_t(span.start)];
    sentence.shownEnd = m_byteOf[size_t(span.end)];
    sentence.storedStart = m_shown.ToStored(sentence.shownStart);
    sentence.storedEnd = m_shown.ToStored(sentence.shownEnd);
    sentence.text = m_text.sliced(span.start, span.end - span.start);
    return sentence;
}

std::optional<SpokenSentence> ReadAloud::Current() const
{
    if (!m_reading || m_current >= m_sentences.size())
        return std::nullopt;
    return Sentence(m_current);
}

void ReadAloud::Start(int chapter, qsizetype storedOffset)
{
    Stop();
    // The first sentence that ends after the offset: the one holding it, or the next.
    if (!(chapter >= 0 ? Load(chapter, storedOffset) : LoadFromStart(0))) {
        End({});
        return;
    }
    m_reading = true;
    SpeakCurrent();
}

void ReadAloud::SpeakCurrent()
{
    m_paused = false;
    const SpokenSentence sentence = Sentence(m_current);
    if (m_started)
        m_started(sentence);
    if (!m_reading)
        return;  // stopped by whoever was told of the sentence
    m_engine.Stop();  // a sentence still being spoken (Next, Previous) ends here
    m_engine.Say(sentence.text);
}

void ReadAloud::Heard(SpeechEngine::Event event, const QByteArray &problem)
{
    if (!m_reading)
        return;
    if (event == SpeechEngine::Event::Failed) {
        End(problem);
        return;
    }
    Next();
}

void ReadAloud::Next()
{
    if (!m_reading)
        return;
    if (m_current + 1 < m_sentences.size()) {
        ++m_current;
        SpeakCurrent();
        return;
    }
    if (!m_toChapterEnd && LoadPartFrom(Sentence(m_current).storedEnd)) {
        SpeakCurrent();
        return;
    }
    if (m_stopAtChapterEnd || !LoadFromStart(m_chapter + 1)) {
        End({});
        return;
    }
    SpeakCurrent();
}

void ReadAloud::Previous()
{
    if (!m_reading)
        return;
    if (m_current > 0) {
        --m_current;
    } else if (m_shown.storedBase > 0) {
        // The sentence before the part's first: the last one of the part before it.
        const qint64 first = Sentence(0).storedStart;
        Take(m_pages.Shown(m_chapter, first, 1.0));
        const qsizetype shownFirst = m_shown.FromStored(first);
        qsizetype k = m_sentences.size() - 1;
        while (k > 0 && m_byteOf[size_t(m_sentences[k].start)] >= shownFirst)
            --k;
        m_current = qMax<qsizetype>(k, 0);
        // A part before it with nothing to say (blank lines only): back where it was.
        if (m_sentences.isEmpty())
            LoadPartFrom(first);
    }
    SpeakCurrent();
}

void ReadAloud::Pause()
{
    if (m_reading && !m_paused) {
        m_engine.Pause();
        m_paused = true;
    }
}

void ReadAloud::Resume()
{
    if (m_reading && m_paused) {
        m_engine.Resume();
        m_paused = false;
    }
}

void ReadAloud::Stop()
{
    if (!m_reading)
        return;
    m_engine.Stop();
    End({});
}

void ReadAloud::End(const QByteArray &message)
{
    m_reading = false;
    m_paused = false;
    if (m_ended)
        m_ended(message);
}

} // namespace reader
