#pragma once

#include "chapterfiles.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace core {

// Gives the chapters of a book their file names one after another, as ChapterFileNames gives
// them all at once (which is built on it): an ordinary title gives title + ".txt", a "/"
// becomes a full-width "／" and a zero U+FFFD, a name too long for the file system is cut at a
// character boundary, and a chapter whose name an earlier one took gets " (k)" added, k being
// its number (and "_" more until the name is free). A split that writes its files as it finds
// their headings names each as it comes.
//
// The names given are looked up by their hash in one flat table that holds each name's place
// in the list, not a copy of it: a book of a million chapters had made a set of a million
// strings. The namer hands its list out by reference, so it is neither copied nor moved.
class ChapterNamer
{
public:
    // expected: about how many names are to come (the table is made that large at once).
    explicit ChapterNamer(qsizetype expected = 0);
    ChapterNamer(const ChapterNamer &) = delete;
    ChapterNamer &operator=(const ChapterNamer &) = delete;

    void Reserve(qsizetype names, qsizetype characters) { m_names.Reserve(names, characters); }

    // Names the next chapter by its title (GBK); the name given, valid until the next one.
    QStringView Add(QByteArrayView title);
    // Names the next chapter by the name its title gives before it is told apart from the
    // ones before (BaseName's), of hash HashOf(name): for titles decoded many at a time.
    void AddBase(QStringView name, quint32 hash);

    // Appends the name a title gives before it is told apart from the ones before: decoded
    // is its text, made nameable (MakeNameable); ".txt" is added.
    static void AppendBaseName(QString &names, QStringView decoded);
    // Replaces what no file name may hold, character for character.
    static void MakeNameable(QString &text);
    static quint32 HashOf(QStringView name);
    // Brings the place a name of this hash is first looked for into the cache: in the table
    // of a book of many chapters nearly every look-up misses it.
    void Prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & Mask()]); }

    const ChapterFiles &Names() const { return m_names; }
    // The names given; the namer is done with then.
    ChapterFiles TakeNames() { return std::move(m_names); }

private:
    // Half of the hash beside the place: a book has fewer than 2^31 chapters.
    struct Slot
    {
        quint32 hash = 0;
        qint32 index = -1;
    };

    bool Contains(QStringView name, quint32 hash) const;
    void Remember(qsizetype index, quint32 hash);
    void Put(quint32 hash, qsizetype index);
    size_t Mask() const { return m_slots.size() - 1; }

    ChapterFiles m_names;
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

} // namespace core
