#pragma once

#include "speechengine.h"

#include "core/reflow.h"
#include "core/sentences.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace reader {

// The pages as the reader sees them: what is spoken is what is shown.
class ShownPages
{
public:
    virtual ~ShownPages() = default;
    // The last chapter; chapter 0 is the front matter (empty when there is none).
    virtual int LastChapter() const = 0;
    virtual core::ShownText Shown(int chapter) = 0;
};

// The sentence being spoken: where it stands in its chapter, as shown and in the cache file.
struct SpokenSentence
{
    int chapter = 0;
    qsizetype shownStart = 0;   // bytes of the shown text
    qsizetype shownEnd = 0;
    qsizetype storedStart = 0;  // bytes of the chapter's cache file
    qsizetype storedEnd = 0;
    QString text;
};

// Reads the book aloud one sentence at a time: the next sentence is given to the engine when
// it has finished the last, across chapter ends, until the book ends, Stop, or the engine
// fails (said once, and reading by eye goes on).
class ReadAloud
{
public:
    // Told each sentence as it starts, and the end of reading (message empty: the book or the
    // chosen chapter ended, or Stop; else why the voice failed).
    using SentenceStarted = std::function<void(const SpokenSentence &)>;
    using Ended = std::function<void(const QByteArray &message)>;

    ReadAloud(SpeechEngine &engine, ShownPages &pages, SentenceStarted started, Ended ended);

    // Starts at the sentence that holds the byte of the chapter's cache file (or the next one).
    void Start(int chapter, qsizetype storedOffset);
    void Stop();
    void Pause();
    void Resume();
    void Next();
    void Previous();
    // The sleep timer's "end of chapter": reading stops when the chapter being read ends.
    void StopAtChapterEnd(bool stop) { m_stopAtChapterEnd = stop; }

    bool IsReading() const { return m_reading; }
    bool IsPaused() const { return m_paused; }
    std::optional<SpokenSentence> Current() const;

private:
    bool Load(int chapter);
    void SpeakCurrent();
    void Heard(SpeechEngine::Event event, const QByteArray &problem);
    void End(const QByteArray &message);
    SpokenSentence Sentence(qsizetype k) const;

    SpeechEngine &m_engine;
    ShownPages &m_pages;
    SentenceStarted m_started;
    Ended m_ended;

    int m_chapter = -1;
    core::ShownText m_shown;
    QString m_text;
    std::vector<qsizetype> m_byteOf;  // shown byte offset of every UTF-16 index, and of the end
    QList<core::SentenceSpan> m_sentences;
    qsizetype m_current = 0;
    bool m_reading = false;
    bool m_paused = false;
    bool m_stopAtChapterEnd = false;
};

} // namespace reader
