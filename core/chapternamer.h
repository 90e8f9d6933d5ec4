#pragma once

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
// The names given are told apart by a 64-bit hash of each, kept in one flat table: a book of
// a million chapters had made a set of a million strings, and the split that names as it reads
// keeps no name at all. Two names of one hash would number the second as if it repeated the
// first: the same for the writer and every reader of the cache, and never seen.
class ChapterNamer
{
public:
    // expected: about how many names are to come (the table is made that large at once).
    explicit ChapterNamer(qsizetype expected = 0);

    // Names the next chapter by its title (GBK).
    QString Add(QByteArrayView title);
    // Names the next chapter whose title gives the name (AppendBaseName's), of hash
    // HashOf(name): true when the name is free and taken as it is, else false with the
    // numbered one in *numbered. For titles decoded many at a time.
    bool Give(QStringView name, quint64 hash, QString *numbered);

    // Appends the name a title gives before it is told apart from the ones before: decoded
    // is its text, made nameable (MakeNameable); ".txt" is added.
    static void AppendBaseName(QString &names, QStringView decoded);
    // Replaces what no file name may hold, character for character.
    static void MakeNameable(QString &text);
    static quint64 HashOf(QStringView name);
    // Brings the place a name of this hash is first looked for into the cache: in the table
    // of a book of many chapters nearly every look-up misses it.
    void Prefetch(quint64 hash) const { __builtin_prefetch(&m_slots[hash & Mask()]); }

private:
    bool Contains(quint64 hash) const;
    void Remember(quint64 hash);
    void Put(quint64 hash);
    size_t Mask() const { return m_slots.size() - 1; }

    std::vector<quint64> m_slots;  // 0: empty (no hash is 0: HashOf makes it 1)
    qsizetype m_count = 0;
};

} // namespace core
