#pragma once

#include "reader/readerview.h"

#include <QList>

#include <array>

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
    void ClearRows() override { m_rows.clear(); }
    int AddRow(const QByteArray &text) override
    {
        m_rows.append({text, QByteArray()});
        return int(m_rows.size() - 1);
    }
    void SetCellText(int row, int column, const QByteArray &text) override
    {
        if (row >= 0 && row < m_rows.size() && column >= 0 && column < 2)
            m_rows[row][size_t(column)] = text;
    }
    QByteArray CellText(int row, int column) const
    {
        return row >= 0 && row < m_rows.size() && column >= 0 && column < 2 ? m_rows[row][size_t(column)] : QByteArray();
    }
    void SelectRow(int row) override { m_selected = row; }
    int SelectedRow() const override { return m_selected; }
    Answer AskYesNoCancel(const QByteArray &) override { return Answer::No; }
    Answer AskYesNoCancelOrRemember(const QByteArray &, bool &) override { return Answer::No; }
    void ShowMessage(const QByteArray &) override {}
    bool ReportSplitProgress(int, int) override { return true; }

    int RowCount() const { return int(m_rows.size()); }
    const QByteArray &ChapterText() const { return m_chapter; }

private:
    QString m_path;
    QByteArray m_chapter;
    QByteArray m_caption;
    QList<std::array<QByteArray, 2>> m_rows;  // number and title, as the window's list holds them
    int m_selected = -1;
};
