#include "mainwindow.h"

#include "colorpicker.h"
#include "colorref.h"
#include "dialogs.h"
#include "filedroptarget.h"
#include "fontdialog.h"
#include "openfiledialog.h"

#include "core/codepage.h"
#include "core/fileio.h"
#include "core/paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

constexpr int TextViewDesignWidth = 725;
constexpr int TextViewDesignHeight = 600;
constexpr int TextViewLeft = 312;
constexpr int TextViewLeftFullScreen = 12;
constexpr int ChapterListWidth = 300;

template<typename Control>
Control *Place(Control *control, const QString &name, int x, int y, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(x, y, width, height);
    return control;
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
      m_state(*this, m_dataRoot, core::SettingsFileOf(m_dataRoot)),
      m_settings(core::SettingsFileOf(m_dataRoot))
{
    setWindowTitle(u"墨页轩"_s);
    CreateControls();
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
    connect(escape, &QShortcut::activated, this, &QWidget::close);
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
    chapterList->setColumnWidth(0, 35);
    chapterList->setColumnWidth(1, 260);
    chapterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    chapterList->setSelectionMode(QAbstractItemView::SingleSelection);
    chapterList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chapterList->setShowGrid(true);
    chapterList->setWordWrap(false);
    chapterList->setAutoScroll(false);
    QPalette listPalette = chapterList->palette();
    listPalette.setColor(QPalette::Inactive, QPalette::Highlight, listPalette.color(QPalette::Active, QPalette::Highlight));
    listPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         listPalette.color(QPalette::Active, QPalette::HighlightedText));
    chapterList->setPalette(listPalette);
    chapterList->viewport()->installEventFilter(this);

    textView = Place(new QPlainTextEdit(u"欢迎使用墨页轩"_s, this), u"编辑框2"_s, TextViewLeft, 64,
                    TextViewDesignWidth, TextViewDesignHeight);
    textView->setReadOnly(true);
    textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    textView->installEventFilter(this);
    // The arrows page only in the text view, so reading starts there.
    textView->setFocus();

    progressBar = Place(new QProgressBar(this), u"进度条"_s, 8, 64, ChapterListWidth, 20);
    progressBar->setFormat(u"解析中 %v/%m"_s);
    progressBar->hide();

    connect(openButton, &QPushButton::clicked, this, &MainWindow::OpenBookFromPathBox);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::ChooseBook);
    connect(fontButton, &QPushButton::clicked, this, &MainWindow::ChooseFont);
    connect(saveButton, &QPushButton::clicked, this, [this] { m_settings.SaveSettings(*this); });
    connect(fullScreenBox, &QCheckBox::clicked, this, &MainWindow::RunFullScreenSwitch);
    connect(textPicker, &ColorPicker::colourPicked, this, &MainWindow::SetTextColor);
    connect(backgroundPicker, &ColorPicker::colourPicked, this, &MainWindow::SetBackgroundColor);
}

void MainWindow::Start(const QString &bookPath)
{
    core::EnsureDirectory(m_dataRoot);
    const QString settingsFile = core::SettingsFileOf(m_dataRoot);
    if (!core::FileExists(settingsFile))
        core::WriteFileBytes(settingsFile, reader::SettingsStore::DefaultSettings(), core::WriteMode::Durable);
    m_dropTarget.Attach(this, [this](const QString &path) { OnFileDropped(path); });
    if (bookPath.isEmpty()) {
        RunOpening([this] { m_state.ReopenLastBook(); });
    } else {
        SetPathText(bookPath);
        OpenBookFromPathBox();
    }
}

void MainWindow::OpenBookFromPathBox()
{
    RunOpening([this] { m_state.OpenBook(); });
}

void MainWindow::RunOpening(const std::function<void()> &open)
{
    if (m_state.IsSplitting())
        return;
    m_stopSplit = false;
    open();
    progressBar->hide();
    m_progressClock.invalidate();
    if (m_closeAfterSplit) {
        m_closeAfterSplit = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::ChooseBook()
{
    if (m_state.IsSplitting())
        return;
    const QString picked = OpenFileDialog(m_dialogs, u"文档路径"_s, u"TXT文档(*.txt)|*.txt"_s);
    if (!picked.isEmpty())
        SetPathText(picked);
}

void MainWindow::ChooseFont()
{
    if (const auto font = FontDialog(m_dialogs))
        SetViewFont(reader::LogicalFont::FromFontSpec(*font, ScreenDpiY()));
}

void MainWindow::OnFileDropped(const QString &path)
{
    if (!m_state.IsSplitting())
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
    textView->setPlainText(core::FromGbk(text));
}

void MainWindow::SetCaption(const QByteArray &caption)
{
    setWindowTitle(core::FromGbk(caption));
}

void MainWindow::ClearRows()
{
    m_rows.Clear();
}

int MainWindow::AddRow(const QByteArray &text)
{
    return m_rows.AddRow(text);
}

void MainWindow::SetCellText(int row, int column, const QByteArray &text)
{
    m_rows.SetCell(row, column, text);
}

QByteArray MainWindow::CellText(int row, int column) const
{
    return m_rows.Cell(row, column);
}

void MainWindow::SelectRow(int row)
{
    m_rows.Flush();
    const QModelIndex index = m_rows.index(row, 0);
    if (!index.isValid())
        return;
    chapterList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int MainWindow::SelectedRow() const
{
    const QModelIndexList rows = chapterList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

reader::ReaderView::Answer MainWindow::AskYesNoCancel(const QByteArray &text)
{
    return m_dialogs.AskYesNoCancel(core::FromGbk(text));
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
        progressBar->setMaximum(qMax(total, 1));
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
    QPalette palette = textView->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, ToQColor(m_textColor));
        palette.setColor(group, QPalette::Base, ToQColor(m_backgroundColor));
    }
    textView->setPalette(palette);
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
    shown.setFamilies({core::FromGbk(font.faceName)});
    if (font.height != 0)
        shown.setPixelSize(std::abs(font.height));
    shown.setWeight(font.weight == 0 ? QFont::Normal : QFont::Weight(qBound(1, font.weight, 1000)));
    shown.setItalic(font.italic);
    shown.setUnderline(font.underline);
    shown.setStrikeOut(font.strikeout);
    textView->setFont(shown);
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
    textView->move(full ? TextViewLeftFullScreen : TextViewLeft, textView->y());
    RunLayout();
}

void MainWindow::RunLayout()
{
    const QSize outer = frameGeometry().size();
    const int extra = fullScreenBox->isChecked() ? ChapterListWidth : 0;
    const int height = qMax(0, outer.height() + TextViewDesignHeight - DesignHeight);
    textView->resize(qMax(0, outer.width() + TextViewDesignWidth - DesignWidth + extra), height);
    chapterList->resize(ChapterListWidth, height);
}

void MainWindow::ApplySettingsOnce()
{
    if (m_settingsApplied)
        return;
    m_settingsApplied = true;
    m_settings.LoadSettings(*this);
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
    if (m_state.ConfirmClose())
        event->accept();
    else
        event->ignore();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RunLayout();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ApplySettingsOnce();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RunLayout();
    // Where the window manager never activates the window, the settings still apply.
    QTimer::singleShot(0, this, &MainWindow::ApplySettingsOnce);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == textView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Right)
            m_state.NextChapter();
        else if (key == Qt::Key_Left)
            m_state.PreviousChapter();
        return false;
    }
    if (watched == chapterList->viewport() && event->type() == QEvent::MouseButtonDblClick)
        m_state.JumpToRow();
    return QWidget::eventFilter(watched, event);
}

} // namespace shell
