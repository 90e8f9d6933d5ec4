#pragma once

#include "backgroundwriter.h"
#include "cachefolder.h"
#include "chapternamer.h"
#include "filewriter.h"
#include "headingcollector.h"
#include "splitprogress.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace core {

// Writes the files of a book split into an empty folder while its text is read the one time:
// each chapter's file as soon as the next heading (or the text's end) closes it, under the
// name its title gives among the titles before it (ChapterNamer). The headings taken are the
// heading pattern's or the user's rule's, merged when asked; the reading as a whole may still
// choose others (the fallback rules, named lines), which Matches tells at the end. The front
// matter (the bytes before the first heading) is written last, once every chapter's name is
// known, since its own name must differ from them all.
//
// A file no larger than a block is written from the bytes given when it lies in one piece,
// else gathered; a larger one goes through a FileWriter. From the sixteenth file on, a thread
// of its own writes them beside the reading as far as it keeps up; the reading's thread
// (which also finds the headings) writes those it refuses.
class FilesAsRead
{
public:
    // merge: headings written twice in a row are one (RepeatsHeading). progress is asked before
    // each chapter's file is begun, with the chapters before it and 0 for the total, which the
    // reading does not know yet; false stops the writing there.
    FilesAsRead(const QString &bookDir, qsizetype blockBytes, bool merge, SplitProgress progress);
    ~FilesAsRead();
    FilesAsRead(const FilesAsRead &) = delete;
    FilesAsRead &operator=(const FilesAsRead &) = delete;

    // The text's next whole lines, which start at base, just given to the collector whose
    // PatternHeadings are found (the list grows from call to call; the files name its headings
    // by their places in it); the bytes need to stay valid during the call only. False when
    // the progress callback stopped the writing (at a chapter's start; no more are taken).
    bool Add(QByteArrayView lines, qsizetype base, const QList<FoundHeading> &found);
    // Closes the last file at the text's end and waits for the files written beside; the
    // thread that wrote them ends, and the names' table goes. False,
    // with the system's error number of the first that failed, when any could not be written.
    bool Finish(int *error);
    // Ends the writing before the text's end: the file being written, cut short, is not made,
    // those written beside are waited for, and no more are taken (the files no longer match).
    void Stop();

    // Whether the chapters written are those of the headings (the reading's final choice),
    // and a front matter (when the book has one) written to a file of its own so far can take
    // the name it was given ("卷首.txt", unless a chapter took it).
    // found: the headings Add was given last.
    bool Matches(const QList<FoundHeading> &headings, const QList<FoundHeading> &found, bool hasFrontMatter) const;
    // Writes the front matter under its name (one Matches took); false, with the reason, when
    // it could not be written.
    bool WriteFrontMatter(const QString &name, int *error);
    // Removes every chapter file written, after Finish: the book changed under the reading,
    // which is done again from the start. The front matter, never put in place, goes too.
    // found: the headings Add was given last.
    void Remove(const QList<FoundHeading> &found);

    // The titles of the chapters begun, in order, among the headings Add was given last (the
    // files keep no title of their own: a book of many chapters holds them once).
    QList<QByteArray> TitlesBegun(const QList<FoundHeading> &found) const;

private:
    void Open(const FoundHeading &heading, qsizetype place);
    void Take(QByteArrayView bytes);
    void Keep();
    void Close();
    void Failed(int why);

    QString m_bookDir;
    CacheFolder m_folder;
    qsizetype m_gatherBytes;
    bool m_merge;
    SplitProgress m_progress;
    std::unique_ptr<BackgroundWriter> m_background;
    ChapterNamer m_namer;
    QList<quint32> m_taken;     // the places of the chapters' headings in the list Add is given
    bool m_wroteFrontMatterName = false;  // a chapter's file took the front matter's first name
    FoundHeading m_last;        // the last heading a chapter was opened at
    qsizetype m_seen = 0;       // the pattern's headings looked at
    // The file being written: -1 the front matter, else its chapter.
    qsizetype m_current = -1;
    bool m_open = true;
    bool m_stopped = false;
    bool m_stoppedByProgress = false;
    QString m_name;             // its name
    QByteArray m_nativeName;    // and on disk
    QByteArrayView m_here;      // its bytes given in this call, not yet copied
    QByteArray m_gathered;
    std::unique_ptr<FileWriter> m_writer;
    // The front matter, held until its name is known: its bytes, or the file they went to.
    QByteArray m_front;
    std::unique_ptr<FileWriter> m_frontWriter;
    int m_error = 0;
    bool m_failed = false;
};

} // namespace core
