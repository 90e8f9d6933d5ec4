#pragma once

#include "reader/readerview.h"

#include <QList>


// A reader view without a window: it keeps the rows and the last texts it was given, so an
// open costs what the reading logic costs.
class HeadlessView : public reader::ReaderView
{
public:
    QString PathText() const override { return m_path; }
    void SetPathText(const QString &path) override { m_path = path; }
    void SetChapterText(const QByteArray &text) override { m_chapter = text; }
    bool ScrollText(Scroll) override { return false; }
    void ScrollToEnd() override {}
    qsizetype TopLineOffset() const override { return 0; }
    void ScrollToOffset(qsizetype) override {}
    void SelectText(qsizetype, qsizetype) override {}
    void ShowSpokenRange(qsizetype, qsizetype) override {}
    void SetCaption(const QByteArray &caption) override { m_caption = caption; }
    void ShowMarks(const QList<reader::MarkRange> &) override {}
    void ShowChapterRows(const reader::ChapterRows &rows) override { m_rows = rows; }
    void ShowChapterTitles(const reader::ChapterRows &rows) override { m_rows = rows; }
    void SelectRow(int row) override { m_selected = row; }
    int SelectedRow() const override { return m_selected; }
    Answer AskYesNoCancel(const QByteArray &) override { return Answer::No; }
    Answer AskYesNoCancelOrRemember(const QByteArray &, bool &) override { return Answer::No; }
    void ShowMessage(const QByteArray &message) override { m_messages.append(message); }
    bool ReportSplitProgress(int, int) override { return true; }

    int RowCount() const { return m_rows.Count(); }
    const QByteArray &ChapterText() const { return m_chapter; }
    // What the reader told, in order (GBK).
    const QList<QByteArray> &Messages() const { return m_messages; }

private:
    QString m_path;
    QByteArray m_chapter;
    QByteArray m_caption;
    reader::ChapterRows m_rows;  // as the window's list holds them
    int m_selected = -1;
    QList<QByteArray> m_messages;
};
