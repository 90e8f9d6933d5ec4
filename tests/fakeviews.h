#pragma once

#include "reader/readerview.h"
#include "reader/settingsview.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A reader view that keeps what it is given and records every call by name.
class FakeReaderView : public reader::ReaderView
{
public:
    QString PathText() const override { return path; }
    void SetPathText(const QString &text) override { calls << u"SetPathText"_qs; path = text; }
    void SetChapterText(const QByteArray &text) override
    {
        calls << u"SetChapterText"_qs;
        chapterText = text;
        top = 0;
    }
    // The text scrolls by lines; a page is pageLines lines, and the last page ends the text.
    bool ScrollText(Scroll step) override
    {
        const int lastTop = qMax(0, LineCount() - pageLines);
        const int by = step == Scroll::LineDown ? 1 : step == Scroll::LineUp ? -1
                     : step == Scroll::PageDown ? pageLines : -pageLines;
        const int next = qBound(0, top + by, lastTop);
        const bool moved = next != top;
        top = next;
        return moved;
    }
    void ScrollToEnd() override { top = qMax(0, LineCount() - pageLines); }
    qsizetype TopLineOffset() const override
    {
        qsizetype offset = 0;
        for (int line = 0; line < top; ++line)
            offset = chapterText.indexOf('\n', offset) + 1;
        return offset;
    }
    void ScrollToOffset(qsizetype offset) override
    {
        const int line = int(chapterText.left(offset).count('\n'));
        top = qMin(line, qMax(0, LineCount() - pageLines));
    }
    void SelectText(qsizetype start, qsizetype length) override
    {
        calls << u"SelectText"_qs;
        selectionStart = start;
        selection = chapterText.mid(start, length);
        ScrollToOffset(start);
    }
    // The sentence read aloud: kept with the view's top line at that moment, and brought into
    // view as the window brings it (to the top, when it is out of the lines shown).
    void ShowSpokenRange(qsizetype start, qsizetype length) override
    {
        spoken = length > 0 ? chapterText.mid(start, length) : QByteArray();
        if (length == 0)
            return;
        const int line = int(chapterText.left(start).count('\n'));
        if (line < top || line >= top + pageLines)
            ScrollToOffset(start);
        spokenMarks << spoken;
        spokenTops << top;
    }
    int LineCount() const { return int(chapterText.count('\n')) + (chapterText.endsWith('\n') ? 0 : 1); }
    void SetCaption(const QByteArray &text) override { calls << u"SetCaption"_qs; caption = text; }
    void ShowMarks(const QList<reader::MarkRange> &ranges) override
    {
        calls << u"ShowMarks"_qs;
        marks = ranges;
    }
    // The rows as plain cells, so a test compares them as the list shows them.
    void ShowChapterRows(const reader::ChapterRows &given) override
    {
        calls << u"ShowChapterRows"_qs;
        selected = -1;
        rows.clear();
        for (int row = 0; row < given.Count(); ++row)
            rows.append({given.Cell(row, 0), given.Cell(row, 1)});
    }
    void ShowChapterTitles(const reader::ChapterRows &given) override
    {
        for (int row = 0; row < given.Count() && row < rows.size(); ++row)
            rows[row][1] = given.Cell(row, 1);
    }
    void SetVolumes(const QList<std::pair<int, QByteArray>> &given) override { volumes = given; }
    QByteArray CellText(int row, int column) const { return rows.value(row).value(column); }
    void SelectRow(int row) override { calls << u"SelectRow"_qs; selected = row; }
    int SelectedRow() const override { return selected; }
    Answer AskYesNoCancel(const QByteArray &text) override
    {
        calls << u"AskYesNoCancel"_qs;
        questions << text;
        return answer;
    }
    // The close question: recorded as the plain question is, with the box ticked as told.
    Answer AskYesNoCancelOrRemember(const QByteArray &text, bool &dontAskAgain) override
    {
        dontAskAgain = tickDontAskAgain;
        return AskYesNoCancel(text);
    }
    void ShowMessage(const QByteArray &text) override { calls << u"ShowMessage"_qs; messages << text; }
    bool ReportSplitProgress(int done, int total) override
    {
        return onProgress ? onProgress(done, total) : true;
    }

    QString path;
    QByteArray chapterText = "welcome";
    int top = 0;        // the first line shown
    QByteArray selection;
    qsizetype selectionStart = -1;
    QByteArray spoken;             // the sentence marked as read aloud; empty for none
    QList<QByteArray> spokenMarks;  // every sentence marked, in order
    QList<int> spokenTops;         // the top line after each mark
    int pageLines = 3;
    QByteArray caption;
    QList<reader::MarkRange> marks;  // as drawn last
    QList<QList<QByteArray>> rows;
    QList<std::pair<int, QByteArray>> volumes;
    int selected = -1;
    Answer answer = Answer::Cancel;
    bool tickDontAskAgain = false;
    QList<QByteArray> questions;
    QList<QByteArray> messages;
    QStringList calls;
    std::function<bool(int, int)> onProgress;
};

// A settings view over plain fields.
class FakeSettingsView : public reader::SettingsView
{
public:
    quint32 TextColor() const override { return textColor; }
    void SetTextColor(quint32 colour) override { textColor = colour; }
    quint32 BackgroundColor() const override { return backgroundColor; }
    void SetBackgroundColor(quint32 colour) override { backgroundColor = colour; }
    void SetTextPickerColor(quint32 colour) override { textPicker = colour; }
    void SetBackgroundPickerColor(quint32 colour) override { backgroundPicker = colour; }
    reader::LogicalFont ViewFont() const override { return font; }
    void SetViewFont(const reader::LogicalFont &f) override { font = f; }
    int ScreenDpiY() const override { return dpi; }
    bool FullScreenChecked() const override { return fullScreen; }
    void SetFullScreenChecked(bool checked) override { fullScreen = checked; }
    void RunFullScreenSwitch() override { ++switches; }
    void ShowMessage(const QByteArray &text) override { messages << text; }

    quint32 textColor = 0;
    quint32 backgroundColor = 0xFFFFFF;
    quint32 textPicker = 0;
    quint32 backgroundPicker = 0xFFFFFF;
    reader::LogicalFont font;
    int dpi = 96;
    bool fullScreen = false;
    int switches = 0;
    QList<QByteArray> messages;
};
