#include "mainwindow.h"

#include "bookshelfdialog.h"
#include "colorpicker.h"
#include "colorref.h"
#include "dialogs.h"
#include "draghandle.h"
#include "filedroptarget.h"
#include "fontdialog.h"
#include "openfiledialog.h"
#include "pagelayoutdialog.h"
#include "readingview.h"
#include "cleaningrulespage.h"
#include "headingrulesdialog.h"
#include "installedfont.h"
#include "markspanel.h"
#include "searchbar.h"
#include "themepalette.h"

#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/tableofcontents.h"
#include "reader/settingkeys.h"
#include "reader/themes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QActionGroup>
#include <QMenu>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTime>
#include <QWheelEvent>
#include <QPixmap>
#include <QIcon>
#include <QTimer>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// The window's caption before any book's.
const QString WindowCaption = u"墨页轩"_s;

constexpr int TextViewDesignWidth = 725;
constexpr int TextViewDesignHeight = 600;
constexpr int TextViewLeft = 312;
constexpr int TextViewLeftFullScreen = 12;
constexpr int ChapterListWidth = 300;
constexpr int StatusLineHeight = 16;
constexpr int TitleColumnWidth = 260;
constexpr int IdColumnWidth = 35;
constexpr int LeastListWidth = 160;
constexpr int LeastTextWidth = 320;

template<typename Control>
Control *Place(Control *control, const QString &name, int x, int y, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(x, y, width, height);
    return control;
}

// The highlight colours, see through so that the text shows in every theme (a note's own
// colour is fainter, its dashes under the text say it is a note).
QColor HighlightColour(int colour, bool note = false)
{
    static const QColor colours[] = {{250, 204, 21}, {74, 222, 128}, {96, 165, 250}, {244, 114, 182}};
    QColor shown = colours[qBound(0, colour, int(std::size(colours)) - 1)];
    shown.setAlpha(note ? 70 : 120);
    return shown;
}

reader::LogicalFont LogicalFontOf(const QFont &font, int dpiY)
{
    reader::LogicalFont logical;
    logical.height = font.pixelSize() > 0 ? -font.pixelSize()
                                          : -reader::MulDiv(qRound(font.pointSizeF()), dpiY, 72);
    logical.weight = int(font.weight());
    logical.italic = font.italic();
    logical.underline = font.underline();
    logical.strikeout = font.strikeOut();
    logical.faceName = core::ToGbk(font.family());
    return logical;
}

} // namespace

MainWindow::MainWindow(const QString &dataRoot, Dialogs &dialogs, FileDropTarget &dropTarget,
                       QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_dropTarget(dropTarget),
      m_dataRoot(core::WithSeparator(dataRoot)),
      m_settingsFile(core::SettingsFileOf(m_dataRoot)),
      m_state(*this, m_dataRoot, m_settingsFile),
      m_marks(m_state, *this, m_dataRoot),
      m_settings(m_settingsFile),
      m_aloud(m_state, *this),
      m_autoScroll(m_state, *this)
{
    setWindowTitle(WindowCaption);
    CreateControls();
    ApplyColours();
    m_viewFont = LogicalFontOf(textView->font(), ScreenDpiY());
    // The layout needs room for the top row's left part, the list and a text view.
    setMinimumSize(640, 360);
    resize(DesignWidth, DesignHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - DesignWidth) / 2, area.y() + (area.height() - DesignHeight) / 2);
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MainWindow::EscapePressed);
    // F11: the window itself full screen; the "全屏" box keeps hiding the list.
    AddShortcut(QKeySequence(Qt::Key_F11), [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    AddShortcut(QKeySequence::Find, [this] { searchBar->Open(); });
    AddShortcut(QKeySequence(Qt::Key_F3), [this] {
        m_state.NextHit();
        searchBar->FollowCurrentHit();
    });
    AddShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        m_state.PreviousHit();
        searchBar->FollowCurrentHit();
    });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GoToChapter(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { OpenChapterFilter(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { OpenHeadingRules(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ChooseBook(); });
    CreateHandsFreeControls();
    // Paging keys work wherever the focus is in the window, and a split holds all input back.
    qApp->installEventFilter(this);
    m_keepTimer = new QTimer(this);
    m_keepTimer->setSingleShot(true);
    m_keepTimer->setInterval(KeepPlacePauseMs);
    connect(m_keepTimer, &QTimer::timeout, this, &MainWindow::KeepPlaceNow);
    m_readingClock.start();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(15 * 1000);
    connect(m_clockTimer, &QTimer::timeout, this, &MainWindow::UpdateStatusLine);
    m_clockTimer->start();
    // The view moves its scroll bar by a page with the bar's signals blocked: the page steps
    // are heard as actions, everything else as a new value.
    connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::PlaceMoved);
    connect(textView, &ReadingView::SpanMoved, this, [this](qint64 at) { m_state.ShowLineOf(at); });
    connect(textView->verticalScrollBar(), &QScrollBar::actionTriggered, this, &MainWindow::PlaceMoved);
    SetUpMarks();
}

void MainWindow::CreateControls()
{
    sourceGroup = Place(new QGroupBox(u"书源"_s, this), u"分组框1"_s, 8, 8, 584, 48);
    pathLabel = Place(new QLabel(u"文件路径："_s, sourceGroup), u"标签1"_s, 8, 17, 56, 24);
    pathBox = Place(new QLineEdit(sourceGroup), u"编辑框1"_s, 69, 17, 368, 24);
    pathBox->setReadOnly(true);
    browseButton = Place(new QPushButton(u"..."_s, sourceGroup), u"按钮3"_s, 400, 19, 35, 20);
    browseButton->raise();
    convertBox = Place(new QCheckBox(u"编码转换"_s, sourceGroup), u"选择框1"_s, 442, 17, 68, 24);
    openButton = Place(new QPushButton(u"解 析"_s, sourceGroup), u"按钮2"_s, 512, 17, 64, 24);

    fontButton = Place(new QPushButton(u"字体设置"_s, this), u"按钮4"_s, 600, 24, 80, 24);
    backgroundLabel = Place(new QLabel(u"背景颜色："_s, this), u"标签2"_s, 688, 24, 56, 24);
    backgroundPicker = Place(new ColorPicker(m_dialogs, 0xFFFFFF, this), u"颜色选择器2"_s, 744, 24, 64, 24);
    textColorLabel = Place(new QLabel(u"文本颜色："_s, this), u"标签3"_s, 816, 24, 56, 24);
    textPicker = Place(new ColorPicker(m_dialogs, 0, this), u"颜色选择器1"_s, 872, 24, 64, 24);
    saveButton = Place(new QPushButton(u"保存设置"_s, this), u"按钮1"_s, 944, 24, 96, 24);
    fullScreenBox = Place(new QCheckBox(u"全屏"_s, this), u"选择框2"_s, 1048, 24, 48, 24);

    chapterList = Place(new QTableView(this), u"超级列表框1"_s, 8, 64, ChapterListWidth, TextViewDesignHeight);
    chapterList->setModel(&m_rows);
    chapterList->verticalHeader()->hide();
    chapterList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    chapterList->verticalHeader()->setDefaultSectionSize(20);
    chapterList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    chapterList->setColumnWidth(0, IdColumnWidth);
    chapterList->setColumnWidth(1, TitleColumnWidth);
    chapterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    chapterList->setSelectionMode(QAbstractItemView::SingleSelection);
    chapterList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chapterList->setShowGrid(true);
    chapterList->setWordWrap(false);
    chapterList->setAutoScroll(false);
    chapterList->viewport()->installEventFilter(this);
    chapterList->installEventFilter(this);
    chapterList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click on a volume's ▾ collapses or opens it.
    connect(chapterList, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == 0)
            m_rows.ToggleVolume(index.row());
    });
    connect(chapterList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowContextMenu(chapterList->viewport(), at); });

    textView = Place(new ReadingView(QString::fromUtf16(reader::WelcomeText), this), u"编辑框2"_s, TextViewLeft, 64,
                    TextViewDesignWidth, TextViewDesignHeight);
    textView->setReadOnly(true);
    // The text is read, not edited: no caret blinks in it (selecting by keyboard still works).
    textView->setCursorWidth(0);
    textView->setAutoFillBackground(true);
    textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    textView->installEventFilter(this);
    textView->viewport()->installEventFilter(this);
    textView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(textView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowContextMenu(textView->viewport(), at); });
    // The arrows page only in the text view, so reading starts there.
    textView->setFocus();

    searchBar = new SearchBar(m_state, this);
    connect(searchBar, &SearchBar::shownOrHidden, this, [this] {
        RunLayout();
        if (!searchBar->isVisible())
            textView->setFocus();
    });
    chapterFilter = new QLineEdit(this);
    chapterFilter->setObjectName(u"chapterFilter"_s);
    chapterFilter->setPlaceholderText(u"筛选章节（Esc 取消）"_s);
    chapterFilter->setClearButtonEnabled(true);
    chapterFilter->hide();
    chapterFilter->installEventFilter(this);
    connect(chapterFilter, &QLineEdit::textChanged, this, &MainWindow::FilterChapters);

    listHandle = new DragHandle(this);
    listHandle->setObjectName(u"listHandle"_s);
    connect(listHandle, &DragHandle::dragged, this, [this](int dx) {
        if (m_listWidthAtDrag < 0)
            m_listWidthAtDrag = m_listWidth;
        SetListWidth(m_listWidthAtDrag + dx);
    });
    connect(listHandle, &DragHandle::released, this, [this] {
        m_listWidthAtDrag = -1;
        // A convenience: a file that cannot be written keeps the width before.
        m_settingsFile.Write(core::Gbk(reader::keys::ChapterListWidth.section),
                           core::Gbk(reader::keys::ChapterListWidth.name), core::DecimalText(m_listWidth));
    });

    statusLine = new QLabel(this);
    statusLine->setObjectName(u"statusLine"_s);

    progressBar = Place(new QProgressBar(this), u"进度条"_s, 8, 64, ChapterListWidth, 20);
    progressBar->setFormat(u"解析中 %v/%m"_s);
    progressBar->hide();

    connect(openButton, &QPushButton::clicked, this, &MainWindow::OpenBookFromPathBox);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::ChooseBook);
    connect(fontButton, &QPushButton::clicked, this, &MainWindow::ChooseFont);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // Colours picked by hand and saved are the reader's own: the theme becomes what they
        // are, so that it does not cover them at the next start.
        RememberTheme(ThemeOfColours());
        m_settings.SaveSettings(*this);
    });
    connect(fullScreenBox, &QCheckBox::clicked, this, &MainWindow::RunFullScreenSwitch);
    connect(textPicker, &ColorPicker::colourPicked, this, &MainWindow::SetTextColor);
    connect(backgroundPicker, &ColorPicker::colourPicked, this, &MainWindow::SetBackgroundColor);
}

void MainWindow::Start(const QString &bookPath, bool openLater)
{
    core::EnsureDirectory(m_dataRoot);
    m_settingsFile.CreateIfMissing(reader::SettingsStore::DefaultSettings());
    m_dropTarget.Attach(this, [this](const QString &path) { OnFileDropped(path); });
    RestoreGeometry();
    const QByteArray listWidth = m_settingsFile.Value(core::Gbk(reader::keys::ChapterListWidth.section),
                                                   core::Gbk(reader::keys::ChapterListWidth.name));
    SetListWidth(core::SettingInt(listWidth, ChapterListWidth, LeastListWidth, 4000));
    ApplyPageLayout(ReadPageLayout(), false);
    const auto open = [this, bookPath] {
        if (bookPath.isEmpty()) {
            RunOpening([this] { m_state.ReopenLastBook(); });
        } else {
            SetPathText(bookPath);
            OpenBookFromPathBox();
        }
    };
    // Opened later, the book comes after the saved settings (font, colours), as it would have
    // found them had it opened before the window showed.
    if (openLater)
        QTimer::singleShot(0, this, [this, open] {
            ApplySettingsOnce();
            open();
        });
    else
        open();
}

void MainWindow::OpenBookFromPathBox()
{
    RunOpening([this] { m_state.OpenBook(); });
}

void MainWindow::RunOpening(const std::function<void()> &open)
{
    m_stopSplit = false;
    StopHandsFree();
    const QString before = m_state.BookPath();
    open();
    if (m_state.BookPath() != before)
        searchBar->Close();
    // Reading goes on in the text view whatever was clicked to open the book.
    textView->setFocus();
    progressBar->hide();
    m_progressClock.invalidate();
    if (m_closeAfterSplit) {
        m_closeAfterSplit = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::ChooseBook()
{
    const QString picked = OpenFileDialog(m_dialogs, u"文档路径"_s, u"TXT文档(*.txt)|*.txt"_s, BrowseFolder());
    if (picked.isEmpty() || !PathArrivedWhole(picked))
        return;
    SetPathText(picked);
    // One book picked is the book to read: it opens at once ("解 析" still opens it again).
    if (!picked.contains(u'\n'))
        OpenBookFromPathBox();
}

QString MainWindow::BrowseFolder() const
{
    // The folder of the book read (or named in the path box), where its neighbours are.
    for (const QString &path : {m_state.BookPath(), PathText()}) {
        if (path.isEmpty() || path.contains(u'\n'))
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

bool MainWindow::PathArrivedWhole(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter) || core::FileExists(path))
        return true;
    ShowMessage(core::Gbk(u"这个文件的文件名不是 UTF-8 编码（多半是在 Windows 上用 GBK 保存的），"
                          u"对话框和拖放传不过来，无法打开：\n")
                + core::ToGbk(path)
                + core::Gbk(u"\n请把文件改成普通的中文名再打开，或在终端里用“moyexuan 文件路径”打开它。"));
    return false;
}

void MainWindow::ChooseFont()
{
    // The chooser starts from the view's font, so OK without a change keeps it.
    if (const auto font = FontDialog(m_dialogs, m_viewFont.ToFontDescription(ScreenDpiY())))
        SetViewFont(reader::LogicalFont::FromFontDescription(*font, ScreenDpiY()));
}

void MainWindow::OnFileDropped(const QString &path)
{
    if (PathArrivedWhole(path))
        SetPathText(path);
}

QString MainWindow::PathText() const
{
    return pathBox->text();
}

void MainWindow::SetPathText(const QString &path)
{
    pathBox->setText(path);
}

void MainWindow::SetChapterText(const QByteArray &text)
{
    m_shownLines = core::ShownLines(text);
    m_pendingOffset = -1;
    textView->setExtraSelections({});
    textView->setPlainText(m_shownLines.Text());
    PlaceMoved();
    // The chapter shows at once; the rest of it is laid out right after, before anything that
    // needs the whole scroll range.
    m_wholeLayoutPending = true;
    QTimer::singleShot(0, this, &MainWindow::EnsureWholeLayout);
}

void MainWindow::EnsureWholeLayout()
{
    if (m_wholeLayoutPending)
        LayOutWholeText();
}

bool MainWindow::ScrollText(Scroll step)
{
    EnsureWholeLayout();
    QScrollBar *bar = textView->verticalScrollBar();
    const int before = bar->value();
    switch (step) {
    case Scroll::LineDown:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Scroll::LineUp:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Scroll::PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Scroll::PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    }
    PlaceMoved();
    return bar->value() != before;
}

void MainWindow::ScrollToEnd()
{
    EnsureWholeLayout();
    m_pendingOffset = -1;
    textView->moveCursor(QTextCursor::End);
    textView->verticalScrollBar()->setValue(textView->verticalScrollBar()->maximum());
    // The view moves to its end with its scroll bar's signals blocked.
    PlaceMoved();
}

qsizetype MainWindow::TopLineOffset() const
{
    if (m_pendingOffset >= 0)
        return m_pendingOffset;
    QTextCursor top = textView->cursorForPosition(QPoint(1, 1));
    top.movePosition(QTextCursor::StartOfLine);
    const QTextBlock block = top.block();
    return m_shownLines.OffsetOf(block.blockNumber(), top.position() - block.position()).value_or(0);
}

void MainWindow::ScrollToOffset(qsizetype offset)
{
    m_pendingOffset = qMax<qsizetype>(0, offset);
    // The view's lines depend on its size, which is final only once the window is shown.
    if (isVisible())
        ApplyPendingOffset();
}

void MainWindow::LayOutWholeText()
{
    // The view lays out lines lazily, so its scroll range (and the scroll bar's look) would
    // depend on which lines were shown before; a chapter of ordinary size is laid out whole.
    m_wholeLayoutPending = false;
    constexpr int MaxWholeLayoutCharacters = 1 << 20;
    const QTextDocument *document = textView->document();
    if (document->characterCount() > MaxWholeLayoutCharacters)
        return;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        layout->blockBoundingRect(block);
    // The view sets its scroll range when it hears of a new document size.
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
}

int MainWindow::DocumentPosition(qsizetype offset) const
{
    const core::ShownLines::Place place = m_shownLines.PlaceOf(offset);
    const QTextBlock block = textView->document()->findBlockByNumber(place.line);
    if (!block.isValid())
        return 0;
    return block.position() + int(qMin<qsizetype>(place.character, block.length() - 1));
}

void MainWindow::ApplyPendingOffset()
{
    if (m_pendingOffset < 0)
        return;
    EnsureWholeLayout();
    const int position = DocumentPosition(m_pendingOffset);
    m_pendingOffset = -1;
    const QTextDocument *document = textView->document();
    const QTextBlock target = document->findBlock(position);
    if (!target.isValid())
        return;
    // The view scrolls by lines: the value is the number of lines above the top one, the
    // wrapped lines of every block before it included.
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid() && block != target; block = block.next())
        lines += block.lineCount();
    // Asking for the block's rectangle lays it out, so that its lines are known.
    document->documentLayout()->blockBoundingRect(target);
    if (const QTextLayout *layout = target.layout(); layout && layout->lineCount() > 0)
        lines += layout->lineForTextPosition(position - target.position()).lineNumber();
    textView->verticalScrollBar()->setValue(lines);
}

void MainWindow::SelectText(qsizetype start, qsizetype length)
{
    m_pendingOffset = -1;
    QTextCursor cursor(textView->document());
    cursor.setPosition(DocumentPosition(start));
    cursor.setPosition(DocumentPosition(start + length), QTextCursor::KeepAnchor);
    textView->setTextCursor(cursor);
    textView->ensureCursorVisible();
    PlaceMoved();
}

void MainWindow::ShowPageSpan(qint64 windowStart, qint64 windowEnd, qint64 pageBytes)
{
    textView->SetSpan(windowStart, windowEnd, pageBytes);
    textView->SetSpanPosition(windowStart);
}

void MainWindow::SetCaption(const QByteArray &caption)
{
    setWindowTitle(caption.isEmpty() ? WindowCaption : core::FromGbk(caption));
}

void MainWindow::ShowChapterRows(const reader::ChapterRows &rows)
{
    chapterFilter->clear();
    chapterFilter->hide();
    m_rows.SetRows(rows);
    // Room for the largest number: a book of thousands of chapters showed "17…".
    const QString widest(QString::number(qMax(1, rows.Count())).size(), u'0');
    const int margins = 2 * chapterList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, chapterList) + 8;
    const int idWidth = qMax(IdColumnWidth, chapterList->fontMetrics().horizontalAdvance(widest) + margins);
    chapterList->setColumnWidth(0, idWidth);
    // The title column gives up what the numbers took, so the two still fit the list.
    chapterList->setColumnWidth(1, TitleColumnWidth + (m_listWidth - ChapterListWidth) - (idWidth - IdColumnWidth));
}

void MainWindow::ShowChapterTitles(const reader::ChapterRows &rows)
{
    const int selected = SelectedRow();
    m_rows.SetTitles(rows);
    if (selected >= 0 && SelectedRow() != selected)
        SelectRow(selected);
}

QByteArray MainWindow::CellText(int row, int column) const
{
    return m_rows.Cell(row, column);
}

void MainWindow::SelectRow(int row)
{
    const QModelIndex index = m_rows.index(m_rows.ViewRowOf(row), 0);
    if (!index.isValid()) {
        chapterList->selectionModel()->clear();
        return;
    }
    chapterList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    chapterList->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void MainWindow::SetVolumes(const QList<std::pair<int, QByteArray>> &volumes)
{
    m_rows.SetVolumes(volumes);
}

int MainWindow::SelectedRow() const
{
    const QModelIndexList rows = chapterList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : m_rows.RowOfViewRow(rows.front().row());
}

reader::ReaderView::Answer MainWindow::AskYesNoCancel(const QByteArray &text)
{
    return m_dialogs.AskYesNoCancel(core::FromGbk(text));
}

reader::ReaderView::Answer MainWindow::AskYesNoCancelOrRemember(const QByteArray &text, bool &dontAskAgain)
{
    return m_dialogs.AskYesNoCancelOrRemember(core::FromGbk(text), dontAskAgain);
}

void MainWindow::ShowMessage(const QByteArray &text)
{
    m_dialogs.ShowMessage(core::FromGbk(text));
}

bool MainWindow::ReportSplitProgress(int done, int total)
{
    // Repainting and handling input about sixty times a second keeps the window responsive
    // without slowing a split of many short chapters.
    if (!m_progressClock.isValid() || m_progressClock.elapsed() >= 16 || done == total) {
        // No total yet (the book is still being read for its headings): the bar shows that
        // it is busy, without a count.
        progressBar->setMaximum(qMax(total, 0));
        progressBar->setValue(done);
        progressBar->show();
        progressBar->raise();
        QCoreApplication::processEvents();
        m_progressClock.restart();
    }
    return !m_stopSplit;
}

void MainWindow::SetTextColor(quint32 colour)
{
    m_textColor = colour;
    ApplyColours();
}

void MainWindow::SetBackgroundColor(quint32 colour)
{
    m_backgroundColor = colour;
    ApplyColours();
}

void MainWindow::ApplyColours()
{
    // The whole program takes the reading colours: the list, the bars, the panels, the
    // dialogs and the menus, so that a dark page is not framed by light ones.
    const QPalette theme = ThemePalette(m_textColor, m_backgroundColor);
    QApplication::setPalette(theme);
    QPalette palette = theme;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, ToQColor(m_textColor));
        palette.setColor(group, QPalette::Base, ToQColor(m_backgroundColor));
        // The bands beside a narrowed column are the page's too.
        palette.setColor(group, QPalette::Window, ToQColor(m_backgroundColor));
    }
    textView->setPalette(palette);
    // The list keeps its selection's colours when the focus is elsewhere.
    chapterList->setPalette(theme);
    // The bookmarks' tint is made from the text's colour.
    if (m_state.CurrentPage() >= 0)
        m_marks.PageShown();
}

void MainWindow::SetTextPickerColor(quint32 colour)
{
    textPicker->SetColour(colour);
}

void MainWindow::SetBackgroundPickerColor(quint32 colour)
{
    backgroundPicker->SetColour(colour);
}

void MainWindow::SetViewFont(const reader::LogicalFont &font)
{
    m_viewFont = font;
    QFont shown = textView->font();
    const QString family = core::FromGbk(font.faceName);
    const QString installed = InstalledFamily(family);
    shown.setFamilies({installed});
    // The settings keep the family asked for; the button tells what the text is shown in.
    fontButton->setToolTip(installed == family ? family : family + u"（本机没有，以 "_s + installed + u" 显示）"_s);
    if (font.height != 0)
        shown.setPixelSize(std::abs(font.height));
    shown.setWeight(font.weight == 0 ? QFont::Normal : QFont::Weight(qBound(1, font.weight, 1000)));
    shown.setItalic(font.italic);
    shown.setUnderline(font.underline);
    shown.setStrikeOut(font.strikeout);
    // Lines wrap anew in another font; the line at the top stays at the top.
    const qsizetype top = TopLineOffset();
    textView->setFont(shown);
    LayOutWholeText();
    if (top > 0)
        ScrollToOffset(top);
}

int MainWindow::ScreenDpiY() const
{
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? qRound(shown->logicalDotsPerInchY()) : 96;
}

bool MainWindow::FullScreenChecked() const
{
    return fullScreenBox->isChecked();
}

void MainWindow::SetFullScreenChecked(bool checked)
{
    fullScreenBox->setChecked(checked);
}

void MainWindow::RunFullScreenSwitch()
{
    const bool full = fullScreenBox->isChecked();
    chapterList->setVisible(!full);
    textView->move(full ? TextViewLeftFullScreen : TextViewLeft + m_listWidth - ChapterListWidth, textView->y());
    RunLayout();
    UpdateStatusLine();
}

void MainWindow::SetListWidth(int width)
{
    // The list keeps room for its numbers and a short title, the text for a column of its own.
    const int most = qMax(LeastListWidth, frameGeometry().width() - (TextViewLeft - ChapterListWidth) - LeastTextWidth
                                              - (DesignWidth - TextViewDesignWidth - TextViewLeft));
    m_listWidth = qBound(LeastListWidth, width, most);
    RunLayout();
}

void MainWindow::RunLayout()
{
    const QSize outer = frameGeometry().size();
    const bool full = fullScreenBox->isChecked();
    // A list widened by its bar takes its width from the text's.
    const int widened = m_listWidth - ChapterListWidth;
    const int extra = full ? ChapterListWidth : -widened;
    const int height = qMax(0, outer.height() + TextViewDesignHeight - DesignHeight);
    const QSize before = textView->size();
    if (!full)
        textView->move(TextViewLeft + widened, textView->y());
    textView->resize(qMax(0, outer.width() + TextViewDesignWidth - DesignWidth + extra), height);
    // The panels take their room from the text, beside it (the search panel at the far right),
    // so the text wraps anew and none of it lies under them.
    int panelsRight = textView->geometry().right();
    if (searchBar && searchBar->isVisible()) {
        const int barWidth = qMin(380, textView->width() / 2);
        textView->resize(textView->width() - barWidth - 4, height);
        searchBar->setGeometry(textView->geometry().right() + 5, textView->y(), barWidth, height);
        panelsRight = textView->geometry().right();
    }
    if (marksPanel && marksPanel->isVisible()) {
        const int panelWidth = qMin(340, textView->width() / 2);
        textView->resize(textView->width() - panelWidth - 4, height);
        marksPanel->setGeometry(textView->geometry().right() + 5, textView->y(), panelsRight - textView->geometry().right() - 4,
                                height);
    }
    chapterList->resize(m_listWidth, height);
    chapterList->setColumnWidth(1, TitleColumnWidth + widened - (chapterList->columnWidth(0) - IdColumnWidth));
    listHandle->setGeometry(chapterList->geometry().right() + 1, chapterList->y(), TextViewLeft - ChapterListWidth - 8,
                            height);
    listHandle->setVisible(!full);
    if (textView->width() != before.width())
        LayOutWholeText();
    // The status line stands in the margin under the text.
    statusLine->setGeometry(textView->x(), textView->geometry().bottom() + 3, textView->width(), StatusLineHeight);
    chapterFilter->setGeometry(chapterList->x(), chapterList->y(), chapterList->width(), 24);
}

void MainWindow::AddShortcut(const QKeySequence &keys, const std::function<void()> &run)
{
    auto *shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, run);
}

void MainWindow::GoToChapter()
{
    if (m_state.ChapterCount() < 1)
        return;
    // By the number the list's titles give (第一百回 is 100 even where a number repeats).
    const auto [least, most] = m_state.ChapterNumberRange();
    if (least < 0)
        return;
    const qint64 numbered = core::NumberOfHeading(core::FromGbk(m_state.ChapterTitles().value(m_state.CurrentChapter() - 1))).number;
    const int current = int(qBound(least, numbered >= 0 ? numbered : qint64(m_state.CurrentChapter()), most));
    const QString label = u"章节号（%1–%2）："_s.arg(least).arg(most);
    if (const auto number = m_dialogs.AskNumber(u"转到章节"_s, label, current, int(least), int(most))) {
        const int row = m_state.RowOfChapterNumber(*number);
        if (row >= 0) {
            SelectRow(row);
            m_state.JumpToRow();
            textView->setFocus();
        }
    }
}

void MainWindow::AddCleaningPage(HeadingRulesDialog *dialog, const QByteArray &text)
{
    dialog->AddPage(new CleaningRulesPage(text, m_state.Options().BookCleaningRules(), m_state.Options().EveryBookCleaningRules(),
                                          [this](const QList<core::CleaningRule> &book,
                                                 const QList<core::CleaningRule> &everyBook) {
                                              if (!m_state.SetCleaningRules(book, everyBook))
                                                  ShowMessage(core::Gbk(u"净化规则未能保存。"));
                                          },
                                          dialog),
                    u"净化"_s);
}

void MainWindow::AddCleaningEntries(QMenu *menu)
{
    QAction *rules = menu->addAction(u"净化规则…"_s);
    connect(rules, &QAction::triggered, this, [this] {
        if (HeadingRulesDialog *dialog = OpenHeadingRules())
            dialog->pages->setCurrentIndex(1);
    });
    const QList<core::CleaningHit> &hits = m_state.CleanedOnPage();
    QAction *page = menu->addAction(u"本页净化 %1 处…"_s.arg(hits.size()));
    page->setEnabled(!hits.isEmpty() || !m_state.HiddenLines().isEmpty());
    connect(page, &QAction::triggered, this, [this] {
        QByteArray list = core::Gbk(u"本页净化 ") + QByteArray::number(m_state.CleanedOnPage().size()) + core::Gbk(u" 处：\n");
        for (const core::CleaningHit &hit : m_state.CleanedOnPage())
            list += hit.before + core::Gbk(u" → ") + (hit.after.isEmpty() ? core::Gbk(u"（删除）") : hit.after) + '\n';
        if (!m_state.HiddenLines().isEmpty()) {
            list += core::Gbk(u"隐藏的重复行：\n");
            for (const QByteArray &line : m_state.HiddenLines())
                list += line + '\n';
        }
        ShowMessage(list);
    });
}

HeadingRulesDialog *MainWindow::OpenHeadingRules()
{
    if (m_state.BookName().isEmpty() || m_state.IsSplitting())
        return nullptr;
    delete m_rulesDialog;
    const QByteArray text = m_state.Book().Text();
    m_rulesDialog = new HeadingRulesDialog(
        text, m_state.HeadingRule(), m_state.MergesRepeatedHeadings(), m_state.TakesNamedHeadings(),
        [this](const QString &rule, bool merge, bool named) {
            RunOpening([this, rule, merge, named] { m_state.ApplyHeadingRule(rule, merge, named); });
        },
        this);
    AddCleaningPage(m_rulesDialog, text);
    m_rulesDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_rulesDialog->show();
    return m_rulesDialog;
}

PageLayout MainWindow::ReadPageLayout() const
{
    const core::IniDocument settings = m_settingsFile.Document();
    const auto number = [&settings](const reader::keys::Key &key, int minimum, int maximum) {
        return core::SettingInt(settings.Value(core::Gbk(key.section), core::Gbk(key.name)).value_or(QByteArray()),
                                core::IntFromText(core::Gbk(key.fallback)), minimum, maximum);
    };
    return {number(reader::keys::LayoutSideMargin, 0, 400), number(reader::keys::LayoutMaxLineWidth, 0, 4000),
            number(reader::keys::LayoutLineSpacing, 100, 300), m_state.ParagraphGap(), m_state.Indent()};
}

void MainWindow::ApplyPageLayout(const PageLayout &layout, bool save)
{
    // The lines wrap and stand anew; the line at the top stays at the top.
    const qsizetype top = isVisible() ? TopLineOffset() : -1;
    textView->SetColumn(layout.sideMargin, layout.maxLineWidth);
    textView->SetLineSpacing(layout.lineSpacing);
    if (top >= 0) {
        m_wholeLayoutPending = true;
        ScrollToOffset(top);
    }
    if (!save)
        return;
    const auto entry = [](const reader::keys::Key &key, int value) {
        return core::IniEntry{core::Gbk(key.section), core::Gbk(key.name), core::DecimalText(value)};
    };
    m_settingsFile.Write( {entry(reader::keys::LayoutSideMargin, layout.sideMargin),
                                                            entry(reader::keys::LayoutMaxLineWidth, layout.maxLineWidth),
                                                            entry(reader::keys::LayoutLineSpacing, layout.lineSpacing)});
    if (layout.paragraphGap != m_state.ParagraphGap() || layout.indent != m_state.Indent()) {
        m_state.SetParagraphLayout(layout.paragraphGap, layout.indent);
        m_aloud.Reshown();
    }
}

PageLayoutDialog *MainWindow::OpenPageLayout()
{
    delete m_layoutDialog;
    m_layoutDialog = new PageLayoutDialog(ReadPageLayout(), [this](const PageLayout &layout) { ApplyPageLayout(layout, true); },
                                          this);
    m_layoutDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_layoutDialog->show();
    return m_layoutDialog;
}

void MainWindow::OpenChapterFilter()
{
    chapterFilter->show();
    chapterFilter->raise();
    chapterFilter->setFocus();
    chapterFilter->selectAll();
}

void MainWindow::FilterChapters(const QString &text)
{
    // The model leaves out the rows: hiding them one by one in the view costs the view's
    // whole header per row.
    // The row selected, or else the chapter being read, stays selected wherever it is shown.
    const int selected = SelectedRow() >= 0 ? SelectedRow() : m_state.CurrentPage();
    m_rows.SetFilter(text);
    if (selected >= 0)
        SelectRow(selected);
}

void MainWindow::ApplySettingsOnce()
{
    if (m_settingsApplied)
        return;
    m_settingsApplied = true;
    m_settings.LoadSettings(*this);
    // The theme chosen last goes over the colours saved by "保存设置".
    const QByteArray name = m_settingsFile.Value(core::Gbk(reader::keys::ThemeName.section),
                                              core::Gbk(reader::keys::ThemeName.name));
    for (const reader::Theme &theme : reader::Themes()) {
        if (!name.isEmpty() && name == core::Gbk(theme.name))
            ShowTheme(theme);
    }
}

void MainWindow::ShowTheme(const reader::Theme &theme)
{
    SetTextColor(theme.textColor);
    SetBackgroundColor(theme.backgroundColor);
    SetTextPickerColor(theme.textColor);
    SetBackgroundPickerColor(theme.backgroundColor);
}

const reader::Theme *MainWindow::ThemeOfColours() const
{
    for (const reader::Theme &theme : reader::Themes()) {
        if (theme.textColor == m_textColor && theme.backgroundColor == m_backgroundColor)
            return &theme;
    }
    return nullptr;
}

void MainWindow::RememberTheme(const reader::Theme *theme)
{
    // A convenience: a file that cannot be written keeps the theme chosen before.
    m_settingsFile.Write(core::Gbk(reader::keys::ThemeName.section),
                       core::Gbk(reader::keys::ThemeName.name), theme ? core::Gbk(theme->name) : QByteArray());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close request during a split stops the split; the window closes (after the usual
    // question for the book that stays open) once the split has returned.
    if (m_state.IsSplitting()) {
        m_stopSplit = true;
        m_closeAfterSplit = true;
        event->ignore();
        return;
    }
    if (m_state.ConfirmClose()) {
        SaveGeometry();
        m_marks.KeepReadingTime();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RunLayout();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        UpdateStatusLine();
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ApplySettingsOnce();
    // Leaving the window (another program, a logout, a locked screen) keeps the place.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        KeepPlaceNow();
    if (event->type() == QEvent::ActivationChange)
        m_marks.SetActive(isActiveWindow(), m_readingClock.elapsed());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RunLayout();
    // Where the window manager never activates the window, the settings still apply.
    QTimer::singleShot(0, this, &MainWindow::ApplySettingsOnce);
    QTimer::singleShot(0, this, [this] {
        ApplyPendingOffset();
        // Rows selected before the list had its size are brought into view now.
        chapterList->scrollTo(chapterList->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

bool MainWindow::IsBlockedDuringSplit(QObject *watched, QEvent *event) const
{
    if (!m_state.IsSplitting() || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape;
    case QEvent::Shortcut:
        return static_cast<QShortcutEvent *>(event)->key() != QKeySequence(Qt::Key_Escape);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool MainWindow::HandleReadingKey(QKeyEvent *event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_PageDown:
        m_state.ReadOn(Scroll::PageDown);
        return true;
    case Qt::Key_PageUp:
        m_state.ReadOn(Scroll::PageUp);
        return true;
    case Qt::Key_Space:
        m_state.ReadOn(shift ? Scroll::PageUp : Scroll::PageDown);
        return true;
    case Qt::Key_Down:
        m_state.ReadOn(Scroll::LineDown);
        return true;
    case Qt::Key_Up:
        m_state.ReadOn(Scroll::LineUp);
        return true;
    case Qt::Key_Home:
        if (control)
            m_state.FirstPage();
        m_state.ToPageStart();
        textView->verticalScrollBar()->setValue(0);
        return true;
    case Qt::Key_End:
        if (control)
            m_state.LastPageAtEnd();
        else
            m_state.ToPageEnd();
        ScrollToEnd();
        return true;
    default:
        return false;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (IsBlockedDuringSplit(watched, event))
        return true;
    if (HandleAutoScrollInput(watched, event))
        return true;
    // Esc in the chapter filter clears it and shows every row again.
    if (watched == chapterFilter && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            chapterFilter->clear();
            chapterFilter->hide();
            chapterList->setFocus();
        }
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        // Keys in a text field edit the text there; one it leaves unused travels up to its
        // parents and must not page there either.
        const QWidget *focus = QApplication::focusWidget();
        const auto *target = static_cast<QWidget *>(watched);
        const bool fromField = focus && EditsText(focus) && (target == focus || target->isAncestorOf(focus));
        if (EditsText(target) || fromField) {
            if (watched == chapterFilter)
                return HandleFilterKey(key);
            return QWidget::eventFilter(watched, event);
        }
        if (plain && key->key() == Qt::Key_Right) {
            m_state.NextChapter();
            return true;
        }
        if (plain && key->key() == Qt::Key_Left) {
            m_state.PreviousChapter();
            return true;
        }
        if (watched == textView && HandleReadingKey(key))
            return true;
        if (watched == chapterList && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            m_state.JumpToRow();
            // Reading goes on where the chapter is shown.
            textView->setFocus();
            return true;
        }
    }
    if (watched == textView->viewport() && event->type() == QEvent::Wheel
        && ReadOnByWheel(static_cast<QWheelEvent *>(event)))
        return true;
    if (watched == chapterList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        m_state.JumpToRow();
        textView->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::EditsText(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    return false;
}

bool MainWindow::HandleFilterKey(QKeyEvent *event)
{
    // The rows the filter keeps (the list's model shows only those), so that the list can be
    // reached without the mouse.
    QList<int> shown;
    for (int viewRow = 0; viewRow < m_rows.rowCount(); ++viewRow)
        shown.append(m_rows.RowOfViewRow(viewRow));
    const int current = SelectedRow();
    const int row = shown.contains(current) ? current : shown.value(0, -1);
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Into the list at the first row found, or from below at the last.
        if (!shown.isEmpty()) {
            SelectRow(event->key() == Qt::Key_Down ? shown.front() : shown.back());
            chapterList->setFocus();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0) {
            SelectRow(row);
            m_state.JumpToRow();
            textView->setFocus();
        }
        return true;
    default:
        return false;
    }
}

bool MainWindow::ReadOnByWheel(const QWheelEvent *event)
{
    // At a chapter's end the wheel reads on into the next one as PgDn does, and at its top back
    // into the one before; within the chapter the view scrolls as usual. After a turn across,
    // the wheel rests a moment, so that one flick does not run through several short chapters.
    const int delta = event->angleDelta().y();
    const QScrollBar *bar = textView->verticalScrollBar();
    if (delta == 0 || m_state.CurrentPage() < 0 || event->modifiers() != Qt::NoModifier)
        return false;
    const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (!atEnd)
        return false;
    constexpr int SettleMs = 300;
    if (m_wheelTurned.isValid() && m_wheelTurned.elapsed() < SettleMs)
        return true;
    m_wheelTurned.start();
    m_state.ReadOn(delta < 0 ? Scroll::LineDown : Scroll::LineUp);
    return true;
}

template<typename Choice>
void MainWindow::AddChoiceMenu(QMenu *menu, const QString &title, const QString &name,
                               const QList<std::pair<Choice, QString>> &choices, Choice current,
                               const std::function<void(Choice)> &choose)
{
    QMenu *submenu = menu->addMenu(title);
    submenu->setObjectName(name);
    submenu->setEnabled(!m_state.BookName().isEmpty());
    auto *group = new QActionGroup(submenu);
    for (const auto &[choice, label] : choices) {
        QAction *action = submenu->addAction(label);
        action->setCheckable(true);
        action->setChecked(current == choice);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [choose, choice] { choose(choice); });
    }
}

// The encoding the open book is read in, when the one judged by its start is wrong (乱码).
void MainWindow::AddEncodingMenu(QMenu *menu)
{
    const QString detected = m_state.BookName().isEmpty() ? QString() : m_state.DetectedEncoding();
    QList<std::pair<QString, QString>> choices = {{QString(), u"自动（检测为 %1）"_s.arg(detected)}};
    for (const QString &name : {u"GBK"_s, u"GB18030"_s, u"UTF-8"_s, u"UTF-16LE"_s, u"UTF-16BE"_s, u"Big5"_s})
        choices.append({name, name});
    AddChoiceMenu<QString>(menu, u"编码"_s, u"encodingMenu"_s, choices, m_state.ChosenEncoding(),
                           [this](const QString &name) {
                               // The split that follows handles pending events, the menu's own
                               // deletion among them: it runs once the menu has gone.
                               QTimer::singleShot(0, this, [this, name] {
                                   RunOpening([this, name] { m_state.SetBookEncoding(name); });
                               });
                           });
}

QMenu *MainWindow::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"contextMenu"_s);
    QMenu *recent = menu->addMenu(u"最近阅读"_s);
    recent->setObjectName(u"recentMenu"_s);
    const QList<reader::RecentBook> books = m_state.RecentBooks();
    for (const reader::RecentBook &book : books) {
        QString label = core::FromGbk(book.label);
        if (!book.exists)
            label += u"（已找不到）"_s;
        QAction *action = recent->addAction(label);
        action->setToolTip(book.path);
        const QString path = book.path;
        connect(action, &QAction::triggered, this,
                [this, path] {
                    // As for 编码: the book may be split, which handles pending events.
                    QTimer::singleShot(0, this, [this, path] { RunOpening([this, path] { m_state.OpenRecentBook(path); }); });
                });
    }
    recent->setEnabled(!books.isEmpty());

    connect(menu->addAction(u"查找…\tCtrl+F"_s), &QAction::triggered, this, [this] { searchBar->Open(); });
    connect(menu->addAction(u"转到章节…\tCtrl+G"_s), &QAction::triggered, this, &MainWindow::GoToChapter);
    connect(menu->addAction(u"筛选章节\tCtrl+L"_s), &QAction::triggered, this, &MainWindow::OpenChapterFilter);
    connect(menu->addAction(u"标题规则…\tCtrl+T"_s), &QAction::triggered, this, &MainWindow::OpenHeadingRules);
    connect(menu->addAction(u"版式…"_s), &QAction::triggered, this, &MainWindow::OpenPageLayout);
    using Reflow = reader::ReaderState::Reflow;
    using Script = reader::ReaderState::Script;
    AddChoiceMenu<Reflow>(menu, u"合并断行"_s, u"reflowMenu"_s,
                          {{Reflow::Auto, m_state.LooksHardWrapped() ? u"自动（本书为断行排版）"_s : u"自动（本书不是断行排版）"_s},
                           {Reflow::On, u"开"_s},
                           {Reflow::Off, u"关"_s}},
                          m_state.ReflowSetting(), [this](Reflow choice) {
                              m_state.SetReflow(choice);
                              m_aloud.Reshown();
                          });
    AddChoiceMenu<Script>(menu, u"简繁转换"_s, u"scriptMenu"_s,
                          {{Script::AsStored, u"不转换"_s}, {Script::ToTraditional, u"简→繁"_s}, {Script::ToSimplified, u"繁→简"_s}},
                          m_state.ScriptSetting(), [this](Script choice) {
                              m_state.SetScript(choice);
                              m_aloud.Reshown();
                          });
    AddEncodingMenu(menu);
    QAction *hide = menu->addAction(u"隐藏重复行"_s);
    hide->setObjectName(u"hideRepeatedAction"_s);
    hide->setCheckable(true);
    hide->setChecked(m_state.HideRepeated());
    hide->setEnabled(!m_state.BookName().isEmpty());
    connect(hide, &QAction::triggered, this, [this](bool on) {
        m_state.SetHideRepeated(on);
        m_aloud.Reshown();
    });
    QAction *hidden = menu->addAction(u"查看本页隐藏的行…"_s);
    hidden->setEnabled(!m_state.HiddenLines().isEmpty());
    connect(hidden, &QAction::triggered, this, [this] {
        QByteArray list = core::Gbk(u"本页隐藏了这些在许多章节中重复出现的行：\n");
        for (const QByteArray &line : m_state.HiddenLines())
            list += line + '\n';
        ShowMessage(list);
    });
    AddCleaningEntries(menu);
    QMenu *themes = menu->addMenu(u"主题"_s);
    themes->setObjectName(u"themeMenu"_s);
    auto *themeGroup = new QActionGroup(themes);
    const reader::Theme *current = ThemeOfColours();
    for (const reader::Theme &theme : reader::Themes()) {
        QAction *action = themes->addAction(QString::fromUtf16(theme.name));
        action->setCheckable(true);
        action->setChecked(current == &theme);
        themeGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, &theme] {
            ShowTheme(theme);
            RememberTheme(&theme);
        });
    }
    // Undoes "不再询问" of the close question.
    QAction *askOnClose = menu->addAction(u"关闭时询问是否保存阅读记录"_s);
    askOnClose->setObjectName(u"askOnCloseAction"_s);
    askOnClose->setCheckable(true);
    const bool asking = m_state.RememberedCloseAnswer() == reader::ReaderState::CloseAnswer::Ask;
    askOnClose->setChecked(asking);
    askOnClose->setEnabled(!asking);
    connect(askOnClose, &QAction::triggered, this,
            [this] { m_state.SetRememberedCloseAnswer(reader::ReaderState::CloseAnswer::Ask); });
    QAction *status = menu->addAction(u"全屏时显示状态行"_s);
    status->setObjectName(u"statusInFullScreenAction"_s);
    status->setCheckable(true);
    status->setChecked(StatusInFullScreen());
    connect(status, &QAction::triggered, this, [this](bool shown) {
        m_settingsFile.Write(core::Gbk(reader::keys::StatusInFullScreen.section),
                           core::Gbk(reader::keys::StatusInFullScreen.name), core::BoolText(shown));
        m_statusInFullScreen = shown;
        UpdateStatusLine();
    });
    QAction *fullScreen = menu->addAction(u"窗口全屏\tF11"_s);
    fullScreen->setCheckable(true);
    fullScreen->setChecked(isFullScreen());
    connect(fullScreen, &QAction::triggered, this, [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    AddMarkActions(menu);
    AddHandsFreeMenu(menu);
    return menu;
}

void MainWindow::PlaceMoved()
{
    m_marks.Paged(m_readingClock.isValid() ? m_readingClock.elapsed() : 0);
    // A restarted timer costs nothing; the file is written once the reader pauses.
    if (!m_keepTimer->isActive() || !m_movedSince.isValid())
        m_movedSince.start();
    if (m_movedSince.elapsed() >= KeepPlaceLongestMs)
        KeepPlaceNow();
    else
        m_keepTimer->start();
    // Told once the move is over: a new chapter's text comes before the reading logic has
    // made it the page shown.
    if (!m_statusPending) {
        m_statusPending = true;
        QTimer::singleShot(0, this, &MainWindow::UpdateStatusLine);
    }
}

bool MainWindow::StatusLineWanted() const
{
    return (!isFullScreen() && !fullScreenBox->isChecked()) || StatusInFullScreen();
}

bool MainWindow::StatusInFullScreen() const
{
    // Read once: the line is told at every move.
    if (!m_statusInFullScreen) {
        m_statusInFullScreen = core::TextIsTrue(m_settingsFile.Value(core::Gbk(reader::keys::StatusInFullScreen.section),
            core::Gbk(reader::keys::StatusInFullScreen.name), core::Gbk(reader::keys::StatusInFullScreen.fallback)));
    }
    return *m_statusInFullScreen;
}

QString MainWindow::StatusText() const
{
    const QScrollBar *bar = textView->verticalScrollBar();
    // A view showing its page's end has read it all, though its top line is above the end.
    const bool atEnd = m_pendingOffset < 0 && bar->maximum() > 0 && bar->value() >= bar->maximum();
    const reader::ReadingProgress progress = m_state.Progress(atEnd);
    // While a book is split the text may be another book's than the place's: nothing is told.
    if (m_state.CurrentPage() < 0 || m_state.IsSplitting())
        return isFullScreen() ? QTime::currentTime().toString(u"HH:mm"_s) : QString();
    QStringList parts;
    parts << (progress.chapter > 0 ? u"第 %1/%2 章"_s.arg(progress.chapter).arg(progress.chapters) : u"卷首"_s);
    parts << u"本章 %1%"_s.arg(qFloor(progress.chapterPercent));
    parts << u"全书 %1%"_s.arg(QString::number(qFloor(progress.bookPercent * 10) / 10.0, 'f', 1));
    if (const auto pace = m_pace.BytesPerMinute(m_readingClock.elapsed()); pace && *pace > 0)
        parts << u"约 %1 分钟读完本章"_s.arg(qMax<qint64>(1, qCeil(double(progress.pageBytesLeft) / *pace)));
    if (isFullScreen())
        parts << QTime::currentTime().toString(u"HH:mm"_s);
    return parts.join(u" · "_s);
}

void MainWindow::UpdateStatusLine()
{
    m_statusPending = false;
    if (m_state.BookPath() != m_pacedBook) {
        m_pace.Reset();
        m_pacedBook = m_state.BookPath();
        // The pace of the book's earlier sessions tells the minutes until this one's is known.
        m_pace.SetEarlierPace(m_marks.EarlierPace());
    }
    if (m_state.CurrentPage() >= 0 && m_pendingOffset < 0)
        m_pace.Moved(m_readingClock.elapsed(), m_state.Progress().bookOffset);
    if (const auto pace = m_pace.BytesPerMinute(m_readingClock.elapsed()))
        m_marks.NotePace(*pace);
    statusLine->setVisible(StatusLineWanted());
    statusLine->setText(StatusText());
    if (textView->Spanning() && m_state.CurrentPage() >= 0)
        textView->SetSpanPosition(m_state.TopLine());
}

void MainWindow::KeepPlaceNow()
{
    m_keepTimer->stop();
    m_movedSince.invalidate();
    m_state.KeepPlace();
}

void MainWindow::PrepareToEnd()
{
    m_stopSplit = true;
    KeepPlaceNow();
    m_marks.KeepReadingTime();
    SaveGeometry();
}

void MainWindow::ShowContextMenu(QWidget *source, const QPoint &position)
{
    QMenu *menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(source->mapToGlobal(position));
}

void MainWindow::SetUpMarks()
{
    marksPanel = new MarksPanel(m_marks, m_dialogs, this);
    connect(marksPanel, &MarksPanel::closed, this, [this] {
        RunLayout();
        textView->setFocus();
    });
    connect(marksPanel, &MarksPanel::jumped, this, [this] { textView->setFocus(); });
    // What is drawn over the page follows every page shown; the panel follows the marks.
    m_state.SetPageShownHook([this] {
        m_marks.PageShown();
        if (marksPanel->isVisible())
            marksPanel->Refresh();
    });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { BookmarkTop(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { OpenMarksPanel(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), [this] { OpenBookshelf(); });
}

BookshelfDialog *MainWindow::OpenBookshelf()
{
    if (m_state.IsSplitting())
        return nullptr;
    delete m_shelfDialog;
    // A database that cannot be used leaves the shelf without marks and reading time.
    reader::MarkStore &store = m_marks.Store();
    const bool usable = store.Status() == reader::StoreStatus::Ok || store.Status() == reader::StoreStatus::Locked;
    m_shelfDialog = new BookshelfDialog(reader::Bookshelf(m_dataRoot, m_settingsFile, usable ? &store : nullptr), m_dialogs,
                                        m_state.BookDir(), [this](const QString &path) {
                                            SetPathText(path);
                                            OpenBookFromPathBox();
                                        },
                                        this);
    m_shelfDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The shelf holds the database while it is open; the window waits meanwhile.
    m_shelfDialog->setWindowModality(Qt::WindowModal);
    m_shelfDialog->show();
    return m_shelfDialog;
}

MarksPanel *MainWindow::OpenMarksPanel()
{
    marksPanel->Open();
    RunLayout();
    return marksPanel;
}

void MainWindow::BookmarkTop()
{
    const reader::MarkOutcome outcome = m_marks.BookmarkTop();
    // Said at every try while the database cannot be used, so that the key is not taken for
    // one that does nothing.
    if (outcome == reader::MarkOutcome::NoBook && m_state.CurrentPage() >= 0
        && m_marks.Status() != reader::StoreStatus::Ok)
        ShowMessage(reader::StoreStatusMessage(m_marks.Status(), m_marks.DatabasePath()));
    if (marksPanel->isVisible())
        marksPanel->Refresh();
}

qsizetype MainWindow::ByteOffsetOf(int position) const
{
    const QTextBlock block = textView->document()->findBlock(position);
    if (!block.isValid())
        return m_shownLines.ByteCount();
    return m_shownLines.OffsetOf(block.blockNumber(), position - block.position()).value_or(m_shownLines.ByteCount());
}

std::pair<qsizetype, qsizetype> MainWindow::SelectedBytes() const
{
    const QTextCursor cursor = textView->textCursor();
    if (!cursor.hasSelection())
        return {0, 0};
    const qsizetype start = ByteOffsetOf(cursor.selectionStart());
    return {start, ByteOffsetOf(cursor.selectionEnd()) - start};
}

void MainWindow::HighlightSelection(int colour)
{
    const auto [start, length] = SelectedBytes();
    m_marks.MarkShown(reader::MarkKind::Highlight, start, length, colour);
    if (marksPanel->isVisible())
        marksPanel->Refresh();
}

void MainWindow::NoteSelection()
{
    const auto [start, length] = SelectedBytes();
    if (length <= 0)
        return;
    const auto note = m_dialogs.AskText(u"笔记"_s, u"为选中的文字写笔记："_s, QString());
    if (!note)
        return;
    m_marks.MarkShown(reader::MarkKind::Note, start, length, 0, core::ToGbk(*note));
    if (marksPanel->isVisible())
        marksPanel->Refresh();
}

void MainWindow::AddMarkActions(QMenu *menu)
{
    menu->addSeparator();
    const bool marking = m_state.CurrentPage() >= 0 && m_marks.HasMarks();
    const bool selected = SelectedBytes().second > 0;
    QAction *bookmark = menu->addAction(u"书签\tCtrl+D"_s);
    bookmark->setObjectName(u"bookmarkAction"_s);
    bookmark->setEnabled(marking);
    connect(bookmark, &QAction::triggered, this, &MainWindow::BookmarkTop);
    QMenu *highlight = menu->addMenu(u"高亮"_s);
    highlight->setObjectName(u"highlightMenu"_s);
    highlight->setEnabled(marking && selected);
    const QList<QByteArray> colours = reader::MarksController::HighlightColourNames();
    for (int colour = 0; colour < colours.size(); ++colour) {
        QAction *action = highlight->addAction(core::FromGbk(colours[colour]));
        action->setIcon([colour] {
            QPixmap swatch(12, 12);
            swatch.fill(HighlightColour(colour));
            return QIcon(swatch);
        }());
        connect(action, &QAction::triggered, this, [this, colour] { HighlightSelection(colour); });
    }
    QAction *note = menu->addAction(u"笔记…"_s);
    note->setObjectName(u"noteAction"_s);
    note->setEnabled(marking && selected);
    connect(note, &QAction::triggered, this, &MainWindow::NoteSelection);
    QAction *panel = menu->addAction(u"书签与笔记…\tCtrl+B"_s);
    panel->setObjectName(u"marksPanelAction"_s);
    connect(panel, &QAction::triggered, this, &MainWindow::OpenMarksPanel);
    QAction *shelf = menu->addAction(u"书架…\tCtrl+Shift+B"_s);
    shelf->setObjectName(u"bookshelfAction"_s);
    connect(shelf, &QAction::triggered, this, &MainWindow::OpenBookshelf);
}

void MainWindow::ShowMarks(const QList<reader::MarkRange> &marks)
{
    QList<QTextEdit::ExtraSelection> selections;
    QList<int> signs;
    // A bookmarked line is tinted with the text's own colour, faint, so it shows in any theme.
    QColor tint = ToQColor(m_textColor);
    tint.setAlpha(40);
    for (const reader::MarkRange &mark : marks) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(textView->document());
        const int start = DocumentPosition(mark.start);
        const int end = DocumentPosition(mark.start + mark.length);
        selection.cursor.setPosition(start);
        if (mark.kind == reader::MarkKind::Bookmark) {
            selection.format.setBackground(tint);
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        } else {
            selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
            selection.format.setBackground(HighlightColour(mark.colour, mark.kind == reader::MarkKind::Note));
            if (mark.kind == reader::MarkKind::Note)
                selection.format.setUnderlineStyle(QTextCharFormat::DashUnderline);
        }
        if (mark.hasNote)
            signs.append(end);
        selections.append(selection);
    }
    textView->setExtraSelections(selections);
    textView->SetNoteSigns(signs);
}

void MainWindow::RestoreGeometry()
{
    const core::IniDocument settings = m_settingsFile.Document();
    const auto value = [&settings](const reader::keys::Key &key) {
        return settings.Value(core::Gbk(key.section), core::Gbk(key.name)).value_or(core::Gbk(key.fallback));
    };
    const auto number = [&value](const reader::keys::Key &key) -> std::optional<int> {
        const QByteArray text = value(key);
        if (text != QByteArray::number(core::IntFromText(text)))
            return std::nullopt;
        return core::IntFromText(text);
    };
    const auto left = number(reader::keys::WindowLeft), top = number(reader::keys::WindowTop);
    const auto width = number(reader::keys::WindowWidth), height = number(reader::keys::WindowHeight);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (left && top && width && height && screen) {
        const QRect area = screen->availableGeometry();
        const QSize size(qBound(minimumWidth(), *width, qMax(minimumWidth(), area.width())),
                         qBound(minimumHeight(), *height, qMax(minimumHeight(), area.height())));
        const QPoint place(qBound(area.left(), *left, qMax(area.left(), area.right() + 1 - size.width())),
                           qBound(area.top(), *top, qMax(area.top(), area.bottom() + 1 - size.height())));
        resize(size);
        move(place);
    }
    if (core::TextIsTrue(value(reader::keys::WindowMaximized)))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::SaveGeometry()
{
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    if (!normal.isValid())
        return;
    const auto entry = [](const reader::keys::Key &key, const QByteArray &value) {
        return core::IniEntry{core::Gbk(key.section), core::Gbk(key.name), value};
    };
    // Where the window was is a convenience: a settings file that cannot be written keeps
    // the old place.
    m_settingsFile.Write(
                         {entry(reader::keys::WindowLeft, core::DecimalText(isMaximized() ? normal.x() : pos().x())),
                          entry(reader::keys::WindowTop, core::DecimalText(isMaximized() ? normal.y() : pos().y())),
                          entry(reader::keys::WindowWidth, core::DecimalText(normal.width())),
                          entry(reader::keys::WindowHeight, core::DecimalText(normal.height())),
                          entry(reader::keys::WindowMaximized, core::BoolText(isMaximized()))});
}

void MainWindow::CreateHandsFreeControls()
{
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { ReadAloudKey(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), [this] { m_aloud.Next(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { m_aloud.Previous(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { ToggleAutoScroll(); });
    m_scrollTimer = new QTimer(this);
    // About 25 looks a second: each line comes on time whatever the speed.
    m_scrollTimer->setInterval(40);
    connect(m_scrollTimer, &QTimer::timeout, this, &MainWindow::ScrollOn);
}

void MainWindow::AddHandsFreeMenu(QMenu *menu)
{
    const bool page = m_state.CurrentPage() >= 0;
    const bool reading = m_aloud.IsReading();
    QMenu *aloud = menu->addMenu(u"朗读"_s);
    aloud->setObjectName(u"aloudMenu"_s);
    QAction *start = aloud->addAction(!reading            ? u"开始朗读\tCtrl+R"_s
                                      : m_aloud.IsPaused() ? u"继续\tCtrl+R"_s
                                                           : u"暂停\tCtrl+R"_s);
    start->setObjectName(u"readAloudAction"_s);
    start->setEnabled(page);
    connect(start, &QAction::triggered, this, &MainWindow::ReadAloudKey);
    QAction *stop = aloud->addAction(u"停止\tEsc"_s);
    stop->setObjectName(u"stopAloudAction"_s);
    stop->setEnabled(reading);
    connect(stop, &QAction::triggered, this, [this] { m_aloud.Stop(); });
    QAction *previous = aloud->addAction(u"上一句\tCtrl+,"_s);
    previous->setEnabled(reading);
    connect(previous, &QAction::triggered, this, [this] { m_aloud.Previous(); });
    QAction *next = aloud->addAction(u"下一句\tCtrl+."_s);
    next->setEnabled(reading);
    connect(next, &QAction::triggered, this, [this] { m_aloud.Next(); });
    aloud->addSeparator();
    using Sleep = reader::AloudController::Sleep;
    AddChoiceMenu<Sleep>(aloud, u"定时停止"_s, u"sleepMenu"_s,
                         {{Sleep::Off, u"不定时"_s},
                          {Sleep::Minutes15, u"15 分钟后"_s},
                          {Sleep::Minutes30, u"30 分钟后"_s},
                          {Sleep::Minutes60, u"60 分钟后"_s},
                          {Sleep::ChapterEnd, u"本章读完"_s}},
                         m_aloud.SleepSetting(), [this](Sleep sleep) { m_aloud.SetSleep(sleep); });
    QAction *settings = aloud->addAction(u"朗读设置…"_s);
    settings->setObjectName(u"aloudSettingsAction"_s);
    connect(settings, &QAction::triggered, this, [this] {
        const std::optional<reader::SpeechSettings> chosen = m_dialogs.AskSpeechSettings(m_aloud.Settings());
        if (!chosen)
            return;
        m_aloud.SetSettings(*chosen);
        if (m_autoScroll.IsRunning())
            m_autoScroll.SetSpeed(chosen->scrollSpeed);
    });
    QAction *scroll = menu->addAction(u"自动滚屏\tCtrl+Shift+S"_s);
    scroll->setObjectName(u"autoScrollAction"_s);
    scroll->setCheckable(true);
    scroll->setChecked(m_autoScroll.IsRunning());
    scroll->setEnabled(page);
    connect(scroll, &QAction::triggered, this, &MainWindow::ToggleAutoScroll);
}

void MainWindow::EscapePressed()
{
    // Esc ends what runs by itself first; the window closes only when nothing does.
    if (m_aloud.IsReading()) {
        m_aloud.Stop();
        return;
    }
    if (m_autoScroll.IsRunning()) {
        m_autoScroll.Pause();
        return;
    }
    close();
}

void MainWindow::ReadAloudKey()
{
    const std::optional<qsizetype> selected = SelectionStart();
    if (m_aloud.IsReading() && !selected) {
        m_aloud.TogglePause();
        return;
    }
    // The voice sets the pace now; the text does not run away from it.
    m_autoScroll.Pause();
    m_aloud.Start(selected);
    if (selected) {
        // The mark takes the selection's place: the next Ctrl+R pauses rather than starts anew.
        QTextCursor cursor = textView->textCursor();
        cursor.clearSelection();
        textView->setTextCursor(cursor);
    }
}

void MainWindow::ToggleAutoScroll()
{
    if (m_autoScroll.IsRunning()) {
        m_autoScroll.Pause();
        return;
    }
    m_aloud.Stop();
    m_autoScroll.Start();
    if (!m_autoScroll.IsRunning())
        return;
    m_scrollClock.start();
    m_scrollTimer->start();
}

void MainWindow::ScrollOn()
{
    if (!m_autoScroll.IsRunning()) {
        m_scrollTimer->stop();
        textView->SetTextShift(0);
        return;
    }
    // The height of the line at the top, to the next one's top (line spacing included).
    QTextCursor top = textView->cursorForPosition(QPoint(1, 1));
    top.movePosition(QTextCursor::StartOfLine);
    QTextCursor next = top;
    int lineHeight = 0;
    if (next.movePosition(QTextCursor::Down))
        lineHeight = textView->cursorRect(next).top() - textView->cursorRect(top).top();
    if (lineHeight <= 0)
        lineHeight = QFontMetrics(textView->font()).lineSpacing() * textView->LineSpacing() / 100;
    m_autoScroll.SetLinesInView(textView->viewport()->height() / qMax(1, lineHeight));
    m_autoScroll.Advance(m_scrollClock.restart());
    // Between whole lines the text moves on by pixels; where the view cannot scroll on (the
    // chapter's end shown) it stands.
    const QScrollBar *bar = textView->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    textView->SetTextShift(m_autoScroll.IsRunning() && !atEnd ? int(m_autoScroll.LineFraction() * lineHeight) : 0);
}

bool MainWindow::HandleAutoScrollInput(QObject *watched, QEvent *event)
{
    if (!m_autoScroll.IsRunning() || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool press = event->type() == QEvent::KeyPress;
        // In a text field + and - are typed, as every key is there.
        const bool typing = EditsText(QApplication::focusWidget());
        switch (typing ? 0 : key->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Escape:  // a shortcut on its way, or Esc, which pauses it itself
            return false;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            if (press)
                m_autoScroll.Faster();
            return press;
        case Qt::Key_Minus:
            if (press)
                m_autoScroll.Slower();
            return press;
        default:
            break;
        }
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S))
            return false;
        // The key pauses the scrolling and then does what it does.
        m_autoScroll.Pause();
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        m_autoScroll.Pause();
        return false;
    default:
        return false;
    }
}

void MainWindow::StopHandsFree()
{
    m_aloud.Stop();
    m_autoScroll.Pause();
    textView->SetTextShift(0);
}

std::optional<qsizetype> MainWindow::SelectionStart() const
{
    const QTextCursor cursor = textView->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QTextBlock block = textView->document()->findBlock(cursor.selectionStart());
    if (!block.isValid())
        return std::nullopt;
    return m_shownLines.OffsetOf(block.blockNumber(), cursor.selectionStart() - block.position());
}

void MainWindow::ShowSpokenRange(qsizetype start, qsizetype length)
{
    if (length <= 0) {
        textView->setExtraSelections({});
        return;
    }
    EnsureWholeLayout();
    QTextEdit::ExtraSelection spoken;
    spoken.cursor = QTextCursor(textView->document());
    spoken.cursor.setPosition(DocumentPosition(start));
    spoken.cursor.setPosition(DocumentPosition(start + length), QTextCursor::KeepAnchor);
    // The page's own colours, the text's shading the background a quarter: it reads in every
    // theme, and the selection (the reader's own) stays distinct.
    const QColor text = ToQColor(m_textColor);
    const QColor page = ToQColor(m_backgroundColor);
    spoken.format.setBackground(QColor((text.red() + 3 * page.red()) / 4, (text.green() + 3 * page.green()) / 4,
                                       (text.blue() + 3 * page.blue()) / 4));
    textView->setExtraSelections({spoken});
    // Kept in view: a sentence reaching out of the lines shown comes to the top.
    QTextCursor first = spoken.cursor;
    first.setPosition(spoken.cursor.selectionStart());
    QTextCursor last = spoken.cursor;
    last.setPosition(spoken.cursor.selectionEnd());
    const QRect view = textView->viewport()->rect();
    if (m_pendingOffset >= 0 || textView->cursorRect(first).top() < view.top()
        || textView->cursorRect(last).bottom() > view.bottom())
        ScrollToOffset(start);
}

} // namespace shell
