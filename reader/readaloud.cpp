#include "readaloud.h"

#include "core/codepage.h"

#include <algorithm>

namespace reader {

ReadAloud::ReadAloud(SpeechEngine &engine, ShownPages &pages, SentenceStarted started, Ended ended)
    : m_engine(engine), m_pages(pages), m_started(std::move(started)), m_ended(std::move(ended))
{
    m_engine.SetListener([this](SpeechEngine::Event event, const QByteArray &problem) { Heard(event, problem); });
}

bool ReadAloud::Load(int chapter)
{
    for (; chapter <= m_pages.LastChapter(); ++chapter) {
        m_shown = m_pages.Shown(chapter);
        m_text = core::FromGbk(m_shown.text);
        m_sentences = core::SplitSentences(m_text);
        if (m_sentences.isEmpty())
            continue;  // an empty chapter or front matter: on to the next
        m_byteOf = core::Utf16ByteOffsets(m_shown.text);
        if (m_byteOf.size() != size_t(m_text.size()) + 1)
            m_byteOf.assign(size_t(m_text.size()) + 1, 0);  // never expected; stay in range
        m_chapter = chapter;
        m_current = 0;
        return true;
    }
    return false;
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
    if (!Load(std::max(chapter, 0))) {
        End({});
        return;
    }
    if (m_chapter == chapter) {
        const qsizetype shown = m_shown.FromStored(storedOffset);
        // The first sentence that ends after the offset: the one holding it, or the next.
        const auto holding = std::find_if(m_sentences.begin(), m_sentences.end(), [&](const core::SentenceSpan &s) {
            return m_byteOf[size_t(s.end)] > shown;
        });
        m_current = holding == m_sentences.end() ? m_sentences.size() - 1 : holding - m_sentences.begin();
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
    if (m_stopAtChapterEnd || !Load(m_chapter + 1)) {
        End({});
        return;
    }
    SpeakCurrent();
}

void ReadAloud::Previous()
{
    if (!m_reading)
        return;
    if (m_current > 0)
        --m_current;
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
