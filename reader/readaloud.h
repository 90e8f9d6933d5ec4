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

// A chapter as shown, whole, or of a long one the part of it around a place.
struct ShownPart
{
    core::ShownText shown;  // offsets in and out are the chapter's (storedBase)
    bool toChapterEnd = true;  // the part runs to the chapter's end
};

// The pages as the reader sees them: what is spoken is what is shown.
class ShownPages
{
public:
    virtual ~ShownPages() = default;
    // The last chapter; chapter 0 is the front matter (empty when there is none).
    virtual int LastChapter() const = 0;
    // The chapter as shown; of a long chapter only the part holding the byte storedAt of its
    // cache file, with about lead (0 to 1) of the part before it.
    virtual ShownPart Shown(int chapter, qint64 storedAt, double lead) = 0;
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
// fails (said once, and reading by eye goes on). A long chapter is held a part at a time,
// the next part taken when the last sentence of one is spoken (the last before, going back).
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
    // The chapter's part holding storedAt, the sentence holding it current (its last one
    // when none ends after it); an empty chapter gives way to the next ones from their start.
    bool Load(int chapter, qint64 storedAt);
    // The first chapter from chapter on that has a sentence, from its first sentence.
    bool LoadFromStart(int chapter);
    // The part of the chapter read holding storedAt, the first sentence ending after it
    // current (going on to later parts when this one has none); false at the chapter's end.
    bool LoadPartFrom(qint64 storedAt);
    void Take(ShownPart part);
    // The first sentence that ends after the shown offset; -1 when none does.
    qsizetype SentenceEndingAfter(qsizetype shown) const;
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
    bool m_toChapterEnd = true;  // the part held runs to the chapter's end
    QString m_text;
    std::vector<qsizetype> m_byteOf;  // shown byte offset of every UTF-16 index, and of the end
    QList<core::SentenceSpan> m_sentences;
    qsizetype m_current = 0;
    bool m_reading = false;
    bool m_paused = false;
    bool m_stopAtChapterEnd = false;
};

} // namespace reader
