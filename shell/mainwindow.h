#pragma once

#include "chapterlistmodel.h"

#include "core/shownlines.h"
#include "reader/markscontroller.h"
#include "reader/aloudcontroller.h"
#include "reader/autoscroll.h"
#include "reader/readerstate.h"
#include "reader/readerview.h"
#include "reader/readingpace.h"
#include "reader/settingsstore.h"
#include "reader/settingsview.h"
#include "reader/themes.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QWheelEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace shell {

class BookshelfDialog;
class ColorPicker;
class DragHandle;
class HeadingRulesDialog;
class MarksPanel;
class PageLayoutDialog;
class ReadingView;
struct PageLayout;
class SearchBar;
class Dialogs;
class FileDropTarget;

// The reader's one window: the path box and its buttons, the display settings row, the
// chapter list and the text view. It implements the reading and settings views over its
// controls; the controls carry their form names as object names.
class MainWindow : public QWidget, public reader::ReaderView, public reader::SettingsView
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 1060;
    static constexpr int DesignHeight = 715;

    MainWindow(const QString &dataRoot, Dialogs &dialogs, FileDropTarget &dropTarget,
               QWidget *parent = nullptr);

    // What happens when the window has been created, before it is first shown: the data
    // folder and a default settings file when there is none, the drop target, and the book:
    // bookPath when one is given, otherwise the reading record's last book. With openLater
    // the book is opened in the event loop's next turn, so that the window shows first
    // whatever the book costs to open.
    void Start(const QString &bookPath = {}, bool openLater = false);

    const reader::ReaderState &State() const { return m_state; }
    reader::MarksController &Marks() { return m_marks; }

    // The marks panel (Ctrl+B), docked at the right of the text.
    MarksPanel *OpenMarksPanel();
    // 书架 (Ctrl+Shift+B): the books read, to open one or remove its traces.
    BookshelfDialog *OpenBookshelf();
    // Ctrl+D: bookmarks the line at the top, or takes its bookmark away.
    void BookmarkTop();
    // Marks the text selected in the view: a highlight in one of the colours, or a note asked
    // for in a dialog.
    void HighlightSelection(int colour);
    void NoteSelection();
    const reader::AloudController &Aloud() const { return m_aloud; }
    bool AutoScrolling() const { return m_autoScroll.IsRunning(); }

    // The context menu of the text view and the chapter list: the recent books, each opening
    // at once (one whose file is gone marked so). The caller owns the menu.
    void AddEncodingMenu(QMenu *menu);
    QMenu *CreateContextMenu();

    // Opens the heading-rules workbench for the open book (one at a time); nothing without a
    // book.
    HeadingRulesDialog *OpenHeadingRules();
    // The workbench's 净化 page, and the context menu's 净化规则… and 本页净化 N 处….
    void AddCleaningPage(HeadingRulesDialog *dialog, const QByteArray &text);
    void AddCleaningEntries(QMenu *menu);
    // Opens the page-layout dialog, whose changes apply at once and are kept (section 版式).
    PageLayoutDialog *OpenPageLayout();

    // The window's size, place and maximised state from section "窗口" of the settings, kept
    // inside the screen; nothing when none was saved.
    void RestoreGeometry();
    // Writes them back; done when the window closes.
    void SaveGeometry();

    // The place read to is kept on disk a moment after it stops moving, at the latest every
    // few seconds while it moves, and at once when the window loses the focus; these are the
    // pause and the longest wait.
    static constexpr int KeepPlacePauseMs = 1000;
    static constexpr int KeepPlaceLongestMs = 5000;
    // Keeps the place now (a logout, the program's end).
    void KeepPlaceNow();

    // The status line under the text: 第 n/N 章 · 本章 x% · 全书 y% · 约 m 分钟读完本章 (once the
    // reader's pace is known), and the time in full screen.
    QString StatusText() const;
    // Readies an ending without the close question, as a signal to end asks for: the place and
    // the window's geometry are kept and a split is stopped. The caller then ends the event
    // loops (QCoreApplication::exit, not quit, which would close the window and so ask).
    void PrepareToEnd();

    QString PathText() const override;
    void SetPathText(const QString &path) override;
    void SetChapterText(const QByteArray &text) override;
    void ShowPageSpan(qint64 windowStart, qint64 windowEnd, qint64 pageBytes) override;
    bool ScrollText(Scroll step) override;
    void ScrollToEnd() override;
    qsizetype TopLineOffset() const override;
    void ScrollToOffset(qsizetype offset) override;
    void SelectText(qsizetype start, qsizetype length) override;
    void ShowSpokenRange(qsizetype start, qsizetype length) override;
    void SetCaption(const QByteArray &caption) override;
    void ShowMarks(const QList<reader::MarkRange> &marks) override;
    void ShowChapterRows(const reader::ChapterRows &rows) override;
    void ShowChapterTitles(const reader::ChapterRows &rows) override;
    void SetVolumes(const QList<std::pair<int, QByteArray>> &volumes) override;
    // The text of a cell as shown (for tests and tools; the reading logic keeps its own).
    QByteArray CellText(int row, int column) const;
    void SelectRow(int row) override;
    int SelectedRow() const override;
    Answer AskYesNoCancel(const QByteArray &text) override;
    Answer AskYesNoCancelOrRemember(const QByteArray &text, bool &dontAskAgain) override;
    void ShowMessage(const QByteArray &text) override;
    bool ReportSplitProgress(int done, int total) override;

    quint32 TextColor() const override { return m_textColor; }
    void SetTextColor(quint32 colour) override;
    quint32 BackgroundColor() const override { return m_backgroundColor; }
    void SetBackgroundColor(quint32 colour) override;
    void SetTextPickerColor(quint32 colour) override;
    void SetBackgroundPickerColor(quint32 colour) override;
    reader::LogicalFont ViewFont() const override { return m_viewFont; }
    void SetViewFont(const reader::LogicalFont &font) override;
    int ScreenDpiY() const override;
    bool FullScreenChecked() const override;
    void SetFullScreenChecked(bool checked) override;
    void RunFullScreenSwitch() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void RunLayout();
    // The chapter list's width, kept within what leaves the text room; lays out anew.
    void SetListWidth(int width);
    void ApplySettingsOnce();
    void ApplyColours();
    // Shows the theme's colours in the view and the pickers.
    void ShowTheme(const reader::Theme &theme);
    // The theme whose colours are the view's, if any.
    const reader::Theme *ThemeOfColours() const;
    // Keeps the theme for the next start; none for colours of the reader's own.
    void RememberTheme(const reader::Theme *theme);
    void OpenBookFromPathBox();
    // Runs an opening of a book and cleans up after its split: the progress bar goes, and a
    // close that was asked for during the split is made now.
    void RunOpening(const std::function<void()> &open);
    void ChooseBook();
    // Where the file chooser starts: the last book's folder, else the home folder.
    QString BrowseFolder() const;
    void ChooseFont();
    void OnFileDropped(const QString &path);
    // False, with the user told what to do, for a path from a dialog or a drop that lost
    // bytes of its name on the way (a file name that is not UTF-8).
    bool PathArrivedWhole(const QString &path);
    bool HandleReadingKey(QKeyEvent *event);
    // Whether the keys belong to the widget, a field where text is typed.
    static bool EditsText(const QWidget *widget);
    // Down and Up in the chapter filter go into the list, Enter shows the row found.
    bool HandleFilterKey(QKeyEvent *event);
    // The wheel at either end of a chapter; true when it was taken.
    bool ReadOnByWheel(const QWheelEvent *event);
    // Input that must wait while a split runs: everything but a close request.
    bool IsBlockedDuringSplit(QObject *watched, QEvent *event) const;
    void ApplyPendingOffset();
    // The view's character position of a byte offset in the shown text.
    int DocumentPosition(qsizetype offset) const;
    void LayOutWholeText();
    void EnsureWholeLayout();
    void ShowContextMenu(QWidget *source, const QPoint &position);
    // The place moved: it is kept after the pause (or now, when it has moved for long).
    void PlaceMoved();
    void UpdateStatusLine();
    bool StatusLineWanted() const;
    bool StatusInFullScreen() const;
    void AddShortcut(const QKeySequence &keys, const std::function<void()> &run);
    // A submenu of the book's choices, one checked; disabled without a book.
    template<typename Choice>
    void AddChoiceMenu(QMenu *menu, const QString &title, const QString &name,
                       const QList<std::pair<Choice, QString>> &choices, Choice current,
                       const std::function<void(Choice)> &choose);
    // Asks for a chapter number and shows that chapter.
    void GoToChapter();
    void OpenChapterFilter();
    PageLayout ReadPageLayout() const;
    void ApplyPageLayout(const PageLayout &layout, bool save);
    // Keeps only the rows whose title holds the text.
    void FilterChapters(const QString &text);
    // The marks: their keys, the panel and the reading time.
    void SetUpMarks();
    // The marks' entries of the context menu, after the others.
    void AddMarkActions(QMenu *menu);
    // The byte offset in the shown text of a position of the view's document.
    qsizetype ByteOffsetOf(int position) const;
    // The selection in the view as bytes of the shown text: start and length (0: none).
    std::pair<qsizetype, qsizetype> SelectedBytes() const;
    // Reading aloud and auto-scroll: their shortcuts, their entries of the context menu, and
    // Esc, which stops them before it closes the window.
    void CreateHandsFreeControls();
    void AddHandsFreeMenu(QMenu *menu);
    void EscapePressed();
    // Ctrl+R: starts reading at the selection (also while reading), else at the line at the
    // top; without a selection it pauses and resumes reading under way.
    void ReadAloudKey();
    void ToggleAutoScroll();
    void ScrollOn();
    // Any key, click or wheel pauses auto-scroll; + and - change its speed (and are taken).
    bool HandleAutoScrollInput(QObject *watched, QEvent *event);
    // A book opened anew (or split again) ends reading aloud and auto-scroll.
    void StopHandsFree();
    // The byte offset in the shown text of the selection's start; none without a selection.
    std::optional<qsizetype> SelectionStart() const;

    Dialogs &m_dialogs;
    FileDropTarget &m_dropTarget;
    QString m_dataRoot;
    reader::Settings m_settingsFile;  // Configure.ini: every part of the window reads and writes it here
    reader::ReaderState m_state;
    reader::MarksController m_marks;
    reader::SettingsStore m_settings;
    reader::AloudController m_aloud;
    reader::AutoScroll m_autoScroll;
    QTimer *m_scrollTimer = nullptr;
    QElapsedTimer m_scrollClock;  // since auto-scroll last moved on
    ChapterListModel m_rows;

    quint32 m_textColor = 0;
    quint32 m_backgroundColor = 0xFFFFFF;
    reader::LogicalFont m_viewFont;
    bool m_settingsApplied = false;
    bool m_stopSplit = false;
    bool m_closeAfterSplit = false;
    QElapsedTimer m_progressClock;
    core::ShownLines m_shownLines;  // the text view's text, as GBK bytes and as the view's lines
    qsizetype m_pendingOffset = -1; // a line offset to show once the view has its size
    bool m_wholeLayoutPending = false;
    QTimer *m_keepTimer = nullptr;
    QTimer *m_clockTimer = nullptr;  // the status line's time in full screen
    bool m_statusPending = false;
    mutable std::optional<bool> m_statusInFullScreen;  // read when first needed
    QElapsedTimer m_readingClock;    // the times the pace is learnt by
    reader::ReadingPace m_pace;
    QString m_pacedBook;
    QElapsedTimer m_movedSince;     // since the place first moved after it was last kept
    QElapsedTimer m_wheelTurned;    // since the wheel last read on across a chapter's end

    QGroupBox *sourceGroup = nullptr;
    QLabel *pathLabel = nullptr;
    QLineEdit *pathBox = nullptr;
    QPushButton *browseButton = nullptr;
    QCheckBox *convertBox = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *fontButton = nullptr;
    QLabel *backgroundLabel = nullptr;
    ColorPicker *backgroundPicker = nullptr;
    QLabel *textColorLabel = nullptr;
    ColorPicker *textPicker = nullptr;
    QPushButton *saveButton = nullptr;
    QCheckBox *fullScreenBox = nullptr;
    QTableView *chapterList = nullptr;
    ReadingView *textView = nullptr;
    QProgressBar *progressBar = nullptr;
    SearchBar *searchBar = nullptr;
    QLineEdit *chapterFilter = nullptr;
    QLabel *statusLine = nullptr;
    DragHandle *listHandle = nullptr;
    int m_listWidth = 300;
    int m_listWidthAtDrag = -1;  // the width when the bar's drag began; -1: no drag
    QPointer<HeadingRulesDialog> m_rulesDialog;
    QPointer<PageLayoutDialog> m_layoutDialog;
    MarksPanel *marksPanel = nullptr;
    QPointer<BookshelfDialog> m_shelfDialog;
};

} // namespace shell
