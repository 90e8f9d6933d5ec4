#pragma once

#include "chapterlistmodel.h"

#include "reader/readerstate.h"
#include "reader/readerview.h"
#include "reader/settingsstore.h"
#include "reader/settingsview.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace shell {

class ColorPicker;
class HeadingRulesDialog;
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

    // The context menu of the text view and the chapter list: the recent books, each opening
    // at once (one whose file is gone marked so). The caller owns the menu.
    QMenu *CreateContextMenu();

    // Opens the heading-rules workbench for the open book (one at a time); nothing without a
    // book.
    HeadingRulesDialog *OpenHeadingRules();
    // Opens the page-layout dialog, whose changes apply at once and are kept (section 版式).
    PageLayoutDialog *OpenPageLayout();

    // The window's size, place and maximised state from section "窗口" of the settings, kept
    // inside the screen; nothing when none was saved.
    void RestoreGeometry();
    // Writes them back; done when the window closes.
    void SaveGeometry() const;

    QString PathText() const override;
    void SetPathText(const QString &path) override;
    void SetChapterText(const QByteArray &text) override;
    bool ScrollText(Scroll step) override;
    void ScrollToEnd() override;
    qsizetype TopLineOffset() const override;
    void ScrollToOffset(qsizetype offset) override;
    void SelectText(qsizetype start, qsizetype length) override;
    void SetCaption(const QByteArray &caption) override;
    void ClearRows() override;
    int AddRow(const QByteArray &text) override;
    void SetCellText(int row, int column, const QByteArray &text) override;
    QByteArray CellText(int row, int column) const override;
    void SelectRow(int row) override;
    int SelectedRow() const override;
    Answer AskYesNoCancel(const QByteArray &text) override;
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
    void ApplySettingsOnce();
    void ApplyColours();
    void OpenBookFromPathBox();
    // Runs an opening of a book and cleans up after its split: the progress bar goes, and a
    // close that was asked for during the split is made now.
    void RunOpening(const std::function<void()> &open);
    void ChooseBook();
    void ChooseFont();
    void OnFileDropped(const QString &path);
    // False, with the user told what to do, for a path from a dialog or a drop that lost
    // bytes of its name on the way (a file name that is not UTF-8).
    bool PathArrivedWhole(const QString &path);
    bool HandleReadingKey(QKeyEvent *event);
    // Input that must wait while a split runs: everything but a close request.
    bool IsBlockedDuringSplit(QObject *watched, QEvent *event) const;
    void ApplyPendingOffset();
    // The view's character position of a byte offset in the shown text.
    int DocumentPosition(qsizetype offset) const;
    void LayOutWholeText();
    void EnsureWholeLayout();
    void ShowContextMenu(QWidget *source, const QPoint &position);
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

    Dialogs &m_dialogs;
    FileDropTarget &m_dropTarget;
    QString m_dataRoot;
    reader::ReaderState m_state;
    reader::SettingsStore m_settings;
    ChapterListModel m_rows;

    quint32 m_textColor = 0;
    quint32 m_backgroundColor = 0xFFFFFF;
    reader::LogicalFont m_viewFont;
    bool m_settingsApplied = false;
    bool m_stopSplit = false;
    bool m_closeAfterSplit = false;
    QElapsedTimer m_progressClock;
    QByteArray m_shownBytes;        // the text view's text as GBK, for line offsets
    QList<qsizetype> m_blockStarts; // the byte offset at which each of the view's blocks starts
    qsizetype m_pendingOffset = -1; // a line offset to show once the view has its size
    bool m_wholeLayoutPending = false;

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
    QPointer<HeadingRulesDialog> m_rulesDialog;
    QPointer<PageLayoutDialog> m_layoutDialog;
};

} // namespace shell
