#pragma once

#include "readerview.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace reader {

// The one open book and the operations that move through it, with the reading record kept in
// section "阅读记录" of the settings file: "上次阅读" holds the last book's path, and each
// book's name holds the chapter reached in it. The window is reached only through the view.
class ReaderState
{
public:
    ReaderState(ReaderView &view, QString dataRoot, QString settingsFile);

    // Opens the book named in the path box: nothing happens when the path names nothing.
    // Splits it (the window shows the progress), lists its chapters, sets the caption
    // "解析完成[name]" and shows the chapter of the reading record; says so when the chapter
    // cache could not be written whole. A split that is stopped leaves the book that was open
    // before exactly as it was. Refused while a split runs.
    void OpenBook();

    // Shows chapter n when it exists: its file's text up to a zero byte, the caption
    // name[title] and its row selected. Does not change CurrentChapter.
    void ShowChapter(int n);

    // Page forward or back, stopping at the last and the first chapter; from no chapter the
    // right arrow shows chapter 1.
    void NextChapter();
    void PreviousChapter();

    // Shows the chapter of the selected row; with none selected CurrentChapter becomes 0.
    void JumpToRow();

    // Puts the last book's path into the path box and opens it.
    void ReopenLastBook();

    // Asks whether to save the reading record when a chapter was asked for. True lets the
    // window close. Yes writes the record, or says that it could not and keeps the window
    // open; No writes nothing; Cancel keeps the window open.
    bool ConfirmClose();

    bool IsSplitting() const { return m_splitting; }
    const QString &BookPath() const { return m_bookPath; }
    const QByteArray &BookName() const { return m_bookName; }
    const QString &BookDir() const { return m_bookDir; }
    const QList<QByteArray> &ChapterTitles() const { return m_titles; }
    int ChapterCount() const { return m_chapterCount; }
    int CurrentChapter() const { return m_currentChapter; }

    static QByteArray CloseQuestion(const QByteArray &bookName);
    static QByteArray RecordFailedMessage();
    static QByteArray CacheFailedMessage();

private:
    ReaderView &m_view;
    QString m_dataRoot;
    QString m_settingsFile;
    bool m_splitting = false;

    QString m_bookPath;
    QByteArray m_bookName;
    QString m_bookDir;
    QList<QByteArray> m_titles;
    QStringList m_chapterFiles;
    int m_chapterCount = 0;
    int m_currentChapter = 0;
};

} // namespace reader
