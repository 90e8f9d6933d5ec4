#include "core/inifile.h"
#include "core/paths.h"
#include "reader/settingsstore.h"
#include "shell/colorpicker.h"
#include "shell/colorref.h"
#include "shell/dialogs.h"
#include "shell/filedroptarget.h"
#include "shell/cleaningrulespage.h"
#include "shell/headingrulesdialog.h"
#include "shell/mainwindow.h"
#include "shell/pagelayoutdialog.h"
#include "shell/installedfont.h"
#include "shell/qtdialogs.h"
#include "shell/readingview.h"
#include "shell/translations.h"
#include "reader/themes.h"
#include "testsupport.h"
#include "core/tableofcontents.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QMouseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>
#include <QTreeWidget>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QProgressBar>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QElapsedTimer>
#include <QUrl>

using namespace testsupport;
using Answer = reader::ReaderView::Answer;

namespace {

class FakeDialogs : public shell::Dialogs
{
public:
    Answer AskYesNoCancel(const QString &text) override
    {
        questions << text;
        return answer;
    }
    Answer AskYesNoCancelOrRemember(const QString &text, bool &dontAskAgain) override
    {
        dontAskAgain = tickDontAskAgain;
        return AskYesNoCancel(text);
    }
    void ShowMessage(const QString &text) override { messages << text; }
    std::optional<shell::FontChoice> ChooseFont(const shell::FontRequest &request) override
    {
        fontRequests << request.family;
        if (echoFont) {
            return shell::FontChoice{request.family, request.pointSize * 10, request.bold ? 700 : 400,
                                     request.italic, request.underline, request.strikeout};
        }
        return font;
    }
    std::optional<shell::FilePick> ChooseFiles(const QString &title, const QString &filter, const QString &folder) override
    {
        fileRequests << title + u'|' + filter;
        fileFolders << folder;
        return files;
    }
    std::optional<QColor> ChooseColor(const QColor &) override { return colour; }
    std::optional<int> AskNumber(const QString &, const QString &label, int, int minimum, int maximum) override
    {
        numberRequests << label + u' ' + QString::number(minimum) + u'-' + QString::number(maximum);
        return number;
    }
    std::optional<QString> AskText(const QString &title, const QString &, const QString &text) override
    {
        textRequests << title + u'|' + text;
        return typedText;
    }
    std::optional<QString> ChooseSaveFile(const QString &title, const QString &, const QString &path) override
    {
        saveRequests << title + u'|' + path;
        return savePath;
    }

    std::optional<reader::SpeechSettings> AskSpeechSettings(const reader::SpeechSettings &current) override
    {
        speechAsked << current;
        return speech;
    }

    Answer answer = Answer::Cancel;
    bool tickDontAskAgain = false;
    std::optional<reader::SpeechSettings> speech;
    QList<reader::SpeechSettings> speechAsked;
    bool echoFont = false;  // OK on the font chooser without changing anything
    std::optional<shell::FontChoice> font;
    std::optional<shell::FilePick> files;
    std::optional<QColor> colour;
    std::optional<int> number;
    std::optional<QString> typedText;
    std::optional<QString> savePath;
    QStringList textRequests;
    QStringList saveRequests;
    QStringList numberRequests;
    QStringList questions;
    QStringList messages;
    QStringList fontRequests;
    QStringList fileRequests;
    QStringList fileFolders;
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aloud_ctrlRReadsTheMarkFollowsAndEscStopsBeforeClosing();
    void aloud_settingsFromTheDialogAreKept();
    void aloud_withoutSpeechDispatcherSaysWhatToInstall();
    void aloud_realSettingsDialogGivesWhatWasSet();
    void autoScroll_runsUntilAKeyAndPlusMinusChangeItsSpeed();
    void autoScroll_textShiftMovesThePageUpByPixels();
    void start_firstStartWritesDefaultsAndAppliesThem();
    void layout_followsWindowSizeInBothModes();
    void settings_hiddenChapterListAtFirstActivation();
    void arrows_pageAndStillReachTheTextView();
    void readOn_keysCrossChapterEnds();
    void place_keptToTheLineAcrossStarts();
    void place_keptAfterAPauseAndOnAnEndingWithoutQuestion();
    void list_followsTheChapterShown();
    void list_numberColumnHoldsTheLargestNumber();
    void contextMenu_opensRecentBooks();
    void encodingMenu_readsTheBookAsChosenAndKeepsIt();
    void encodingMenu_clickedInThePoppedUpMenuSplitsSafely();
    void geometry_keptAcrossStarts();
    void listHandle_widensTheListAndIsKept();
    void themes_setBothColoursInOneClick();
    void themes_coverTheWindowAndAreKept();
    void translations_makeQtSpeakChinese();
    void search_findsChoosesAndStepsAcrossChapters();
    void search_resultsInTheScriptShown();
    void search_panelBesideTheTextCountsAndFollowsF3();
    void goToChapterAndFilter();
    void goToChapter_byTheNumberTheListShows();
    void statusLine_tellsWhereTheReaderIs();
    void keys_textFieldsKeepTheirKeys_data();
    void keys_textFieldsKeepTheirKeys();
    void filter_downUpAndEnterReachTheList();
    void wheel_readsOnAcrossChapterEnds();
    void longChapter_scrollBarSpansTheWholeChapter();
    void headingRules_liveListAndApply();
    void workbench_namedAndCleaningPages();
    void costlyExpressions_refusedWhileTheWindowLives();
    void pageLayout_appliesAtOnceAndIsKept();
    void lineSpacing_spreadsLinesAndKeepsTheLine();
    void fullScreen_keepsTheTextAtTheTop();
    void pageLayout_brokenValuesFallBack_data();
    void pageLayout_brokenValuesFallBack();
    void doubleClick_jumpsToRow();
    void close_asksForTheRecord_data();
    void close_asksForTheRecord();
    void closeQuestion_dontAskAgainBox_data();
    void closeQuestion_dontAskAgainBox();
    void drop_putsLastPathIntoPathBox();
    void colourPickers_applyOnlyConfirmedPicks();
    void saveSettings_writesAndConfirms();
    void fontDialog_cancelChangesNothing();
    void font_missingFamilyShownInAnInstalledChineseOne();
    void fontDialog_okWithoutChangeKeepsTheFont_data();
    void fontDialog_okWithoutChangeKeepsTheFont();
    void openFileDialog_cancelKeepsPath();
    void openFileDialog_startsByTheLastBookAndOpensThePick();
    void split_refusesInputAndStopsOnClose();

private:
    QString MakeBook(const QString &name, int chapters, int linesPerChapter = 1);
    void StartWindow(const QString &book = {});
    // The window's controls, found by the form names they keep as object names.
    template<typename T>
    T *Control(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromUtf8(name));
    }
    QLineEdit *PathBox() const { return Control<QLineEdit>("编辑框1"); }
    QPushButton *BrowseButton() const { return Control<QPushButton>("按钮3"); }
    QPushButton *OpenButton() const { return Control<QPushButton>("按钮2"); }
    QPushButton *FontButton() const { return Control<QPushButton>("按钮4"); }
    QPushButton *SaveButton() const { return Control<QPushButton>("按钮1"); }
    QCheckBox *FullScreenBox() const { return Control<QCheckBox>("选择框2"); }
    QTableView *ChapterList() const { return Control<QTableView>("超级列表框1"); }
    shell::ReadingView *TextView() const { return Control<shell::ReadingView>("编辑框2"); }
    shell::ColorPicker *TextPicker() const { return Control<shell::ColorPicker>("颜色选择器1"); }
    shell::ColorPicker *BackgroundPicker() const { return Control<shell::ColorPicker>("颜色选择器2"); }
    // The text at the top of the text view.
    QString TopLine() const
    {
        QTextCursor top = TextView()->cursorForPosition(QPoint(1, 1));
        top.select(QTextCursor::LineUnderCursor);
        return top.selectedText();
    }

    std::unique_ptr<DataFolder> m_data;
    FakeDialogs m_dialogs;
    std::unique_ptr<shell::FileDropTarget> m_drop;
    std::unique_ptr<shell::MainWindow> m_window;
};

void MainWindowTest::init()
{
    m_data = std::make_unique<DataFolder>();
    m_dialogs = FakeDialogs();
    m_drop = std::make_unique<shell::FileDropTarget>();
}

void MainWindowTest::cleanup()
{
    m_window.reset();
    m_drop.reset();
}

QString MainWindowTest::MakeBook(const QString &name, int chapters, int linesPerChapter)
{
    return m_data->Book(name, MadeBook({.chapters = chapters, .linesPerChapter = linesPerChapter, .lineEnd = "\n"}));
}

void MainWindowTest::StartWindow(const QString &book)
{
    m_window = std::make_unique<shell::MainWindow>(m_data->Root(), m_dialogs, *m_drop);
    m_window->Start(book);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->TextColor() != 0);
}

// The speech program records each sentence and then takes its time (30 s), as a voice does:
// the reading is under way when the keys come, and stopping it must end the program at once.
void MainWindowTest::aloud_ctrlRReadsTheMarkFollowsAndEscStopsBeforeClosing()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 2, 3));
    QTemporaryDir dir;
    const QString heard = dir.filePath(u"heard"_qs);
    const QString script = dir.filePath(u"voice.sh"_qs);
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$1\"\nexec sleep 30\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    const QString settings = core::SettingsFileOf(m_data->Root());
    core::WriteIniValues(settings, {{G("朗读"), G("引擎"), G("外部")},
                                    {G("朗读"), G("命令"), core::ToGbk(script + u' ' + heard + u" {text}"_qs)}});
    auto *text = TextView();
    const auto marked = [text] {
        const QList<QTextEdit::ExtraSelection> marks = text->extraSelections();
        return marks.size() == 1 ? marks[0].cursor.selectedText() : QString();
    };
    // Reading starts at the selection: the second line of the chapter.
    QTextCursor selection(text->document());
    selection.setPosition(text->document()->findBlockByNumber(1).position() + 2);
    selection.setPosition(selection.position() + 2, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(m_window->Aloud().IsReading());
    QTRY_COMPARE(ReadFile(heard), QByteArray("正文1.1\n"));
    QCOMPARE(marked(), u"正文1.1"_qs);
    QTest::keyClick(text, Qt::Key_Period, Qt::ControlModifier);  // the next sentence
    QTRY_COMPARE(ReadFile(heard), QByteArray("正文1.1\n正文1.2\n"));
    QCOMPARE(marked(), u"正文1.2"_qs);
    QVERIFY(!text->textCursor().hasSelection());  // the mark took the selection's place
    // A selection made while reading starts the voice anew there.
    selection.setPosition(text->document()->findBlockByNumber(3).position());
    selection.setPosition(selection.position() + 1, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(ReadFile(heard), QByteArray("正文1.1\n正文1.2\n正文1.3\n"));
    QCOMPARE(marked(), u"正文1.3"_qs);
    // Without one, Ctrl+R pauses and resumes.
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(m_window->Aloud().IsPaused());
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!m_window->Aloud().IsPaused());
    // Esc stops the voice and leaves the window open, without the close question.
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!m_window->Aloud().IsReading());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_dialogs.questions.isEmpty());
    QCOMPARE(marked(), QString());
    // The next Esc closes as always.
    m_dialogs.answer = Answer::No;
    QTest::keyClick(text, Qt::Key_Escape);
    QCOMPARE(m_dialogs.questions.size(), 1);
    QVERIFY(!m_window->isVisible());
}

// A new settings file reads aloud through speech-dispatcher; here its address names no socket
// and the program that would be started for it is not there, as on a system without it. The reader is told once what to install, and reads on by eye.
void MainWindowTest::aloud_withoutSpeechDispatcherSaysWhatToInstall()
{
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock");
    qputenv("SPEECHD_CMD", "/nonexistent/speech-dispatcher");
    StartWindow(MakeBook(u"长夜.txt"_qs, 2, 3));
    auto *text = TextView();
    const QString page = text->toPlainText();
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(!m_window->Aloud().IsReading());
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages[0].contains(u"speech-dispatcher-espeak-ng"_qs), qPrintable(m_dialogs.messages[0]));
    QVERIFY(m_dialogs.messages[0].contains(u"qt6-speech-speechd-plugin"_qs));
    QCOMPARE(text->toPlainText(), page);
    QVERIFY(text->extraSelections().isEmpty());
    // Paging goes on as ever.
    QTest::keyClick(text, Qt::Key_Right);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    // The window stops its engine as it goes, which may connect again: it goes while the
    // address still points nowhere (else it reaches a running speech-dispatcher and waits for
    // its whole list of voices, which takes minutes under the sanitizers).
    m_window.reset();
    qunsetenv("SPEECHD_ADDRESS");
    qunsetenv("SPEECHD_CMD");
}

// The real settings box, filled in by a reader: OK gives what the fields hold, an empty command
// keeps the one set, and Cancel gives nothing. (speech-dispatcher is out of reach, so listing
// the system's voices answers at once.)
void MainWindowTest::aloud_realSettingsDialogGivesWhatWasSet()
{
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock");
    qputenv("SPEECHD_CMD", "/nonexistent/speech-dispatcher");
    shell::QtDialogs dialogs;
    reader::SpeechSettings current;
    current.rate = -2;
    const auto answer = [](bool ok, const QString &command) {
        QTimer::singleShot(0, [ok, command] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != u"speechSettingsDialog"_qs)
                return;
            dialog->findChild<QComboBox *>(u"engineBox"_qs)->setCurrentIndex(1);
            dialog->findChild<QLineEdit *>(u"commandField"_qs)->setText(command);
            dialog->findChild<QSpinBox *>(u"rateBox"_qs)->setValue(5);
            dialog->findChild<QSpinBox *>(u"scrollSpeedBox"_qs)->setValue(45);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    answer(true, u"  piper --model zh.onnx  "_qs);
    std::optional<reader::SpeechSettings> chosen = dialogs.AskSpeechSettings(current);
    QVERIFY(chosen);
    QCOMPARE(chosen->engine, reader::SpeechSettings::Engine::External);
    QCOMPARE(chosen->command, u"piper --model zh.onnx"_qs);
    QCOMPARE(chosen->rate, 5);
    QCOMPARE(chosen->pitch, 0);
    QCOMPARE(chosen->scrollSpeed, 45);
    answer(true, QString());
    chosen = dialogs.AskSpeechSettings(current);
    QVERIFY(chosen);
    QCOMPARE(chosen->command, current.command);
    answer(false, u"x"_qs);
    QVERIFY(!dialogs.AskSpeechSettings(current));
    qunsetenv("SPEECHD_ADDRESS");
    qunsetenv("SPEECHD_CMD");
}

void MainWindowTest::aloud_settingsFromTheDialogAreKept()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 2));
    reader::SpeechSettings chosen;
    chosen.engine = reader::SpeechSettings::Engine::External;
    chosen.command = u"piper --model zh.onnx --output-raw"_qs;
    chosen.rate = 3;
    chosen.scrollSpeed = 40;
    m_dialogs.speech = chosen;
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    QMenu *aloud = menu->findChild<QMenu *>(u"aloudMenu"_qs);
    QVERIFY(aloud);
    QAction *settings = nullptr;
    for (QAction *action : aloud->actions()) {
        if (action->objectName() == u"aloudSettingsAction"_qs)
            settings = action;
    }
    QVERIFY(settings);
    settings->trigger();
    QCOMPARE(m_dialogs.speechAsked.size(), 1);
    QCOMPARE(m_dialogs.speechAsked[0], reader::SpeechSettings());  // a new file's settings
    QCOMPARE(reader::SpeechSettings::Read(core::SettingsFileOf(m_data->Root())), chosen);
}

void MainWindowTest::autoScroll_runsUntilAKeyAndPlusMinusChangeItsSpeed()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 2, 200));
    auto *text = TextView();
    text->setFocus();
    // A line a minute: no line moves by itself while the test looks.
    const QString settings = core::SettingsFileOf(m_data->Root());
    core::WriteIniText(settings, G("朗读"), G("滚屏速度"), "1");
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->AutoScrolling());
    QTest::keyClick(text, Qt::Key_Plus);
    QVERIFY(m_window->AutoScrolling());
    QCOMPARE(reader::SpeechSettings::Read(settings).scrollSpeed, 2);
    QTest::keyClick(text, Qt::Key_Minus);
    QCOMPARE(reader::SpeechSettings::Read(settings).scrollSpeed, 1);
    QVERIFY(m_window->AutoScrolling());
    // Any other key pauses it (and still does its own work: Down scrolls a line).
    const int before = text->verticalScrollBar()->value();
    QTest::keyClick(text, Qt::Key_Down);
    QVERIFY(!m_window->AutoScrolling());
    QCOMPARE(text->verticalScrollBar()->value(), before + 1);
    // The menu's entry runs it again; a click pauses it; Esc while it runs pauses, not closes.
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    QAction *scroll = menu->findChild<QAction *>(u"autoScrollAction"_qs);
    QVERIFY(scroll && scroll->isEnabled() && !scroll->isChecked());
    scroll->trigger();
    QVERIFY(m_window->AutoScrolling());
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    QVERIFY(!m_window->AutoScrolling());
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->AutoScrolling());
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!m_window->AutoScrolling());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_dialogs.questions.isEmpty());
    // In a text field + and - are typed, not taken for the speed.
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    auto *field = m_window->findChild<QLineEdit *>(u"searchField"_qs);
    QVERIFY(field);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->AutoScrolling());
    QTest::keyClick(field, Qt::Key_Minus);
    QCOMPARE(field->text(), u"-"_qs);
    QCOMPARE(reader::SpeechSettings::Read(settings).scrollSpeed, 1);
    QVERIFY(!m_window->AutoScrolling());
}

// Smooth scrolling shows the text moved up by a part of a line: the page itself stands higher,
// the same line at its top, and a new wrap of the column (a resize) keeps the shift.
void MainWindowTest::autoScroll_textShiftMovesThePageUpByPixels()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 2, 200));
    auto *text = qobject_cast<shell::ReadingView *>(TextView());
    QVERIFY(text);
    const int top = text->viewport()->geometry().top();
    const int height = text->viewport()->height();
    const QString line = TopLine();
    text->SetTextShift(7);
    QCOMPARE(text->viewport()->geometry().top(), top - 7);
    QCOMPARE(text->viewport()->height(), height + 7);  // the lines still reach the bottom
    QCOMPARE(TopLine(), line);
    m_window->resize(m_window->width() + 40, m_window->height());
    QCOMPARE(text->viewport()->geometry().top(), top - 7);
    text->SetTextShift(0);
    QCOMPARE(text->viewport()->geometry().top(), top);
}

void MainWindowTest::start_firstStartWritesDefaultsAndAppliesThem()
{
    m_window = std::make_unique<shell::MainWindow>(m_data->Root(), m_dialogs, *m_drop);
    m_window->Start();
    QCOMPARE(ReadFile(core::SettingsFileOf(m_data->Root())), reader::SettingsStore::DefaultSettings());
    QVERIFY(!m_window->isVisible());
    m_window->show();
    QTRY_COMPARE(m_window->TextColor(), 8429696u);
    auto *text = TextView();
    QCOMPARE(text->palette().color(QPalette::Text), shell::ToQColor(8429696));
    QCOMPARE(text->palette().color(QPalette::Base), shell::ToQColor(6316128));
    QCOMPARE(text->toPlainText(), u"欢迎使用墨页轩"_qs);
    // Shown in the installed family that stands for it; kept as named.
    QCOMPARE(text->font().family(), shell::InstalledFamily(u"微软雅黑"_qs));
    QCOMPARE(m_window->ViewFont().faceName, G("微软雅黑"));
    QCOMPARE(text->font().pixelSize(), reader::MulDiv(18, m_window->ScreenDpiY(), 72));
    QCOMPARE(text->font().weight(), QFont::Bold);
    QCOMPARE(TextPicker()->Colour(), 8429696u);
    QCOMPARE(BackgroundPicker()->Colour(), 6316128u);
    QCOMPARE(m_window->windowTitle(), u"墨页轩"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), text);
}

void MainWindowTest::layout_followsWindowSizeInBothModes()
{
    StartWindow();
    // The layout follows the outer size, frame included.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    m_window->resize(QSize(1200, 800) - frame);
    QCOMPARE(m_window->frameGeometry().size(), QSize(1200, 800));
    auto *text = TextView();
    auto *list = ChapterList();
    QCOMPARE(text->geometry(), QRect(312, 64, 865, 685));
    QCOMPARE(list->geometry(), QRect(8, 64, 300, 685));
    auto *full = FullScreenBox();
    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, full->height() / 2));
    QVERIFY(full->isChecked());
    QVERIFY(list->isHidden());
    QCOMPARE(text->geometry(), QRect(12, 64, 1165, 685));
    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, full->height() / 2));
    QVERIFY(!list->isHidden());
    QCOMPARE(text->geometry(), QRect(312, 64, 865, 685));
    // The smallest window still gives no negative size.
    m_window->resize(10, 10);
    QVERIFY(text->width() >= 0 && text->height() >= 0);
}

void MainWindowTest::settings_hiddenChapterListAtFirstActivation()
{
    QByteArray settings = reader::SettingsStore::DefaultSettings();
    settings.replace(G("隐藏章节表=假"), G("隐藏章节表=真"));
    WriteFile(core::SettingsFileOf(m_data->Root()), settings);
    StartWindow();
    QVERIFY(FullScreenBox()->isChecked());
    QVERIFY(ChapterList()->isHidden());
    QCOMPARE(TextView()->x(), 12);
}

void MainWindowTest::arrows_pageAndStillReachTheTextView()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3));
    // A book without a record opens at its first page.
    QCOMPARE(m_window->windowTitle(), u"长夜[第1章 题1]"_qs);
    auto *text = TextView();
    QCOMPARE(text->toPlainText(), u"第1章 题1\n正文1.1\n"_qs);
    QCOMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Left);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    QTest::keyClick(text, Qt::Key_Right);
    QCOMPARE(m_window->windowTitle(), u"长夜[第2章 题2]"_qs);
    QCOMPARE(m_window->SelectedRow(), 1);
    // The arrows page wherever the focus is: after a click on "解 析", in the list.
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(m_window->State().CurrentChapter(), 3);
    ChapterList()->setFocus();
    QTest::keyClick(ChapterList(), Qt::Key_Left);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    // Enter in the list jumps as a double-click does.
    m_window->SelectRow(0);
    QTest::keyClick(ChapterList(), Qt::Key_Return);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
}

void MainWindowTest::readOn_keysCrossChapterEnds()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3, 200));
    auto *text = TextView();
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    int presses = 0;
    while (m_window->State().CurrentChapter() == 1 && presses++ < 100)
        QTest::keyClick(text, Qt::Key_PageDown);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QVERIFY(presses > 2);
    QCOMPARE(text->verticalScrollBar()->value(), 0);
    QTest::keyClick(text, Qt::Key_PageUp);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    QCOMPARE(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
    QTest::keyClick(text, Qt::Key_Space);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QTest::keyClick(text, Qt::Key_Up);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    QTest::keyClick(text, Qt::Key_Down);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_window->State().CurrentChapter(), 3);
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
}

void MainWindowTest::place_keptToTheLineAcrossStarts()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 3, 300);
    StartWindow(book);
    m_window->SelectRow(2);
    QTest::keyClick(ChapterList(), Qt::Key_Return);
    auto *text = TextView();
    QTest::keyClick(text, Qt::Key_PageDown);
    QTest::keyClick(text, Qt::Key_PageDown);
    const int scrolled = text->verticalScrollBar()->value();
    const int range = text->verticalScrollBar()->maximum();
    QVERIFY(scrolled > 0);
    const QString line = TopLine();
    m_dialogs.answer = Answer::Yes;
    m_window->close();
    QVERIFY(!m_window->isVisible());

    StartWindow();
    QCOMPARE(m_window->State().CurrentChapter(), 3);
    QTRY_COMPARE(TextView()->verticalScrollBar()->value(), scrolled);
    QCOMPARE(TextView()->verticalScrollBar()->maximum(), range);
    QCOMPARE(TopLine(), line);
}

void MainWindowTest::place_keptAfterAPauseAndOnAnEndingWithoutQuestion()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 3, 300);
    const QString settings = core::SettingsFileOf(m_data->Root());
    const auto kept = [&settings] { return core::ReadIniText(settings, G("自动位置"), G("长夜")); };
    StartWindow(book);
    QTRY_COMPARE(kept(), QByteArray("1,0"));
    auto *text = TextView();
    QTest::keyClick(text, Qt::Key_PageDown);
    const QString line = TopLine();
    // Not on the key itself: the place is written once the reader pauses.
    QCOMPARE(kept(), QByteArray("1,0"));
    QTRY_VERIFY_WITH_TIMEOUT(kept() != "1,0", 3 * shell::MainWindow::KeepPlacePauseMs);
    QVERIFY(kept().startsWith("1,"));
    // Paging on without a pause is still kept, at the latest after the longest wait. Always
    // down a line (at most 150 of the chapter's 300): a write lands on another place than the
    // one kept at the pause, where paging back and forth could be written at that very line.
    QElapsedTimer paging;
    paging.start();
    const QByteArray afterPause = kept();
    while (kept() == afterPause && paging.elapsed() < 3 * shell::MainWindow::KeepPlaceLongestMs) {
        QTest::keyClick(text, Qt::Key_Down);
        QTest::qWait(100);
    }
    QVERIFY(kept() != afterPause);
    QTest::keyClick(text, Qt::Key_PageDown);
    QTest::keyClick(text, Qt::Key_PageDown);
    const QString ending = TopLine();
    QVERIFY(ending != line);
    // A signal to end: kept at once, no question, nothing else written to the record.
    m_window->PrepareToEnd();
    QVERIFY(m_dialogs.questions.isEmpty());
    QCOMPARE(core::ReadIniText(settings, G("阅读记录"), G("长夜")), QByteArray());
    m_window.reset();

    StartWindow();
    QVERIFY(m_dialogs.questions.isEmpty());
    QTRY_COMPARE(TopLine(), ending);
}

void MainWindowTest::list_followsTheChapterShown()
{
    QVERIFY(core::EnsureDirectory(m_data->Root()));
    const QString book = MakeBook(u"长夜.txt"_qs, 300);
    QVERIFY(core::WriteIniValues(core::SettingsFileOf(m_data->Root()),
                                 {{G("阅读记录"), G("上次阅读"), core::ToGbk(book)}, {G("阅读记录"), G("长夜"), "250"}}));
    StartWindow();
    auto *list = ChapterList();
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(249, 1)).center()));
}

// The number column holds the largest chapter number whole (it showed "17…" from 1,000 on).
void MainWindowTest::list_numberColumnHoldsTheLargestNumber()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 12000));
    auto *list = ChapterList();
    QTRY_COMPARE(list->model()->rowCount(), 12000);
    const QModelIndex last = list->model()->index(11999, 0);
    QCOMPARE(last.data().toString(), u"12000"_qs);
    QVERIFY(list->columnWidth(0) > list->fontMetrics().horizontalAdvance(u"12000"_qs) + 4);
    // Both columns still fit the list's width, as they did with short numbers.
    QCOMPARE(list->columnWidth(0) + list->columnWidth(1), 35 + 260);
}

void MainWindowTest::contextMenu_opensRecentBooks()
{
    const QString first = MakeBook(u"甲.txt"_qs, 2);
    StartWindow(first);
    PathBox()->setText(MakeBook(u"乙.txt"_qs, 2));
    m_dialogs.answer = Answer::No;
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    QMenu *recent = menu->findChild<QMenu *>(u"recentMenu"_qs);
    QVERIFY(recent);
    const QList<QAction *> books = recent->actions();
    QCOMPARE(books.size(), 2);
    QCOMPARE(books[0]->text(), S("乙"));
    books[1]->trigger();
    QTRY_COMPARE(m_window->State().BookName(), G("甲"));
    QCOMPARE(m_window->windowTitle(), S("甲[第1章 题1]"));
}

// A UTF-8 book read as GBK by choice has no headings: the rows show which encoding the
// book is read in.
void MainWindowTest::encodingMenu_readsTheBookAsChosenAndKeepsIt()
{
    const QString book = m_data->Book(u"长夜.txt"_qs, u"第一章 甲\n一\n第二章 乙\n二\n"_qs.toUtf8());
    const auto choices = [this] {
        std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
        QMenu *encoding = menu->findChild<QMenu *>(u"encodingMenu"_qs);
        QStringList labels;
        for (QAction *action : encoding->actions())
            labels.append(action->isChecked() ? u'*' + action->text() : action->text());
        return labels;
    };
    const auto choose = [this](const QString &label) {
        std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
        for (QAction *action : menu->findChild<QMenu *>(u"encodingMenu"_qs)->actions()) {
            if (action->text() == label)
                action->trigger();
        }
    };
    StartWindow(book);
    QCOMPARE(m_window->State().ChapterCount(), 2);
    QCOMPARE(choices(), (QStringList{S("*自动（检测为 UTF-8）"), S("GBK"), S("GB18030"), S("UTF-8"), S("UTF-16LE"),
                                     S("UTF-16BE"), S("Big5")}));
    choose(S("GB18030"));
    QTRY_COMPARE(m_window->State().ChapterCount(), 0);
    m_window->close();
    StartWindow(book);
    QCOMPARE(m_window->State().ChapterCount(), 0);
    QCOMPARE(choices().value(2), S("*GB18030"));
    choose(S("自动（检测为 UTF-8）"));
    QTRY_COMPARE(m_window->State().ChapterCount(), 2);
    QCOMPARE(m_window->State().ChosenEncoding(), QString());
}

// Clicked in the menu as it pops up, a choice that splits the book again runs while the menu
// that gave it closes: the split's progress handles pending events, among them the menu's
// deletion, so the choice must not run inside the menu's own click (it crashed there).
void MainWindowTest::encodingMenu_clickedInThePoppedUpMenuSplitsSafely()
{
    StartWindow(m_data->Book(u"长夜.txt"_qs, u"第一章 甲\n一\n第二章 乙\n二\n"_qs.toUtf8()));
    QCOMPARE(m_window->State().ChapterCount(), 2);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20), TextView()->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(TextView()->viewport(), &request);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QMenu *encoding = menu->findChild<QMenu *>(u"encodingMenu"_qs);
    QVERIFY(encoding);
    menu->setActiveAction(encoding->menuAction());
    encoding->popup(menu->mapToGlobal(menu->actionGeometry(encoding->menuAction()).topRight()));
    QTRY_VERIFY(encoding->isVisible());
    QAction *gbk = encoding->actions().value(1);
    QCOMPARE(gbk->text(), S("GBK"));
    QTest::mouseClick(encoding, Qt::LeftButton, {}, encoding->actionGeometry(gbk).center());
    QTRY_COMPARE(m_window->State().ChapterCount(), 0);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_window->State().ChosenEncoding(), S("GBK"));
}

void MainWindowTest::geometry_keptAcrossStarts()
{
    StartWindow();
    m_window->resize(700, 400);
    m_window->move(40, 30);
    const QPoint place = m_window->pos();
    m_window->close();
    StartWindow();
    QCOMPARE(m_window->size(), QSize(700, 400));
    QCOMPARE(m_window->pos(), place);

    // A saved size beyond the screen is clamped to it; a broken value is ignored.
    const QString settings = core::SettingsFileOf(m_data->Root());
    QVERIFY(core::WriteIniValues(settings, {{G("窗口"), G("宽"), "99999"}, {G("窗口"), G("高"), "99999"}}));
    m_window.reset();
    StartWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(m_window->width() <= screen.width() && m_window->height() <= screen.height());
    QVERIFY(core::WriteIniValues(settings, {{G("窗口"), G("宽"), "abc"}}));
    m_window.reset();
    StartWindow();
    QCOMPARE(m_window->size(), QSize(shell::MainWindow::DesignWidth, shell::MainWindow::DesignHeight));
}

void MainWindowTest::listHandle_widensTheListAndIsKept()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3));
    auto *handle = m_window->findChild<QWidget *>(u"listHandle"_qs);
    QVERIFY(handle && handle->isVisible());
    const int textRight = TextView()->geometry().right();
    const int titleWidth = ChapterList()->columnWidth(1);
    const auto drag = [handle](int dx) {
        // The screen positions, taken before the bar moves under the mouse.
        const QPointF from(handle->width() / 2.0, handle->height() / 2.0);
        const QPointF to = from + QPointF(dx, 0);
        const QPointF fromOnScreen = handle->mapToGlobal(from);
        const QPointF toOnScreen = handle->mapToGlobal(to);
        QMouseEvent press(QEvent::MouseButtonPress, from, fromOnScreen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, toOnScreen, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, toOnScreen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };
    drag(120);
    // The list widens, its titles with it; the text gives the room and keeps its right edge.
    QCOMPARE(ChapterList()->width(), 420);
    QCOMPARE(ChapterList()->columnWidth(1), titleWidth + 120);
    QCOMPARE(TextView()->x(), ChapterList()->geometry().right() + 5);
    QCOMPARE(TextView()->geometry().right(), textRight);
    // Never so wide that the text has no room, nor so narrow that the list has none.
    drag(5000);
    QVERIFY(TextView()->width() >= 300);
    drag(-5000);
    QVERIFY(ChapterList()->width() >= 150);
    drag(420 - ChapterList()->width());
    QCOMPARE(ChapterList()->width(), 420);
    // "全屏" hides the list and its bar; back from it the width is as it was.
    FullScreenBox()->click();
    QVERIFY(!handle->isVisible());
    FullScreenBox()->click();
    QCOMPARE(TextView()->x(), ChapterList()->geometry().right() + 5);

    m_window.reset();
    StartWindow();
    QCOMPARE(ChapterList()->width(), 420);
    QCOMPARE(TextView()->geometry().right(), textRight);
}

void MainWindowTest::themes_setBothColoursInOneClick()
{
    StartWindow();
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    QMenu *themes = menu->findChild<QMenu *>(u"themeMenu"_qs);
    QVERIFY(themes);
    QStringList names;
    for (QAction *action : themes->actions())
        names << action->text();
    QCOMPARE(names, (QStringList{S("日间"), S("护眼"), S("夜间"), S("原始")}));
    themes->actions()[2]->trigger();
    QCOMPARE(m_window->TextColor(), reader::Themes()[2].textColor);
    QCOMPARE(m_window->BackgroundColor(), reader::Themes()[2].backgroundColor);
    QCOMPARE(TextView()->palette().color(QPalette::Base), shell::ToQColor(reader::Themes()[2].backgroundColor));
    QCOMPARE(BackgroundPicker()->Colour(), reader::Themes()[2].backgroundColor);
    // The theme is kept by its name alone; the colours are saved by "保存设置" as always.
    QCOMPARE(ReadFile(core::SettingsFileOf(m_data->Root())),
             reader::SettingsStore::DefaultSettings() + G("[主题]\r\n名称=夜间\r\n"));
}

void MainWindowTest::themes_coverTheWindowAndAreKept()
{
    // A narrowed column leaves bands beside it, which must be the page's colour too.
    QVERIFY(core::EnsureDirectory(m_data->Root()));
    WriteFile(core::SettingsFileOf(m_data->Root()),
              reader::SettingsStore::DefaultSettings() + G("[版式]\r\n最大行宽=300\r\n"));
    StartWindow(MakeBook(u"长夜.txt"_qs, 3, 200));
    const auto chooseTheme = [this](const QString &name) {
        std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
        for (QAction *action : menu->findChild<QMenu *>(u"themeMenu"_qs)->actions()) {
            if (action->text() == name)
                action->trigger();
        }
    };
    const auto checkedTheme = [this] {
        std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
        QStringList checked;
        for (QAction *action : menu->findChild<QMenu *>(u"themeMenu"_qs)->actions()) {
            if (action->isChecked())
                checked << action->text();
        }
        return checked;
    };
    QCOMPARE(checkedTheme(), QStringList{S("原始")});
    chooseTheme(S("夜间"));
    QCOMPARE(checkedTheme(), QStringList{S("夜间")});
    // Points outside the text that were light under a dark theme: the top bar, the list's
    // empty part below its rows, the band beside the column, the text's scroll bar (its
    // track, below the handle at the top), then the search panel's empty list.
    const QRect text = TextView()->geometry();
    // The widgets hear of the new colours through posted events.
    QApplication::processEvents();
    QImage shot = m_window->grab().toImage();
    const QList<std::pair<const char *, QPoint>> points = {
        {"top bar", QPoint(m_window->width() - 4, 4)},
        {"list below its rows", ChapterList()->geometry().center() + QPoint(0, ChapterList()->height() / 4)},
        {"band beside the column", QPoint(text.left() + 6, text.center().y())},
        {"scroll bar", QPoint(text.right() - 6, text.bottom() - 40)},
    };
    for (const auto &[where, point] : points)
        QVERIFY2(shot.pixelColor(point).lightness() < 100, where);
    QTest::keyClick(TextView(), Qt::Key_F, Qt::ControlModifier);
    const QWidget *results = m_window->findChild<QWidget *>(u"searchResults"_qs);
    QVERIFY(results->isVisible());
    shot = m_window->grab().toImage();
    QVERIFY(shot.pixelColor(results->mapTo(m_window.get(), results->rect().center())).lightness() < 100);
    // The workbench, a window of its own, too.
    QWidget *workbench = m_window->OpenHeadingRules();
    QVERIFY(workbench->palette().color(QPalette::Window).lightness() < 100);
    QVERIFY(workbench->palette().color(QPalette::Base).lightness() < 100);
    workbench->close();

    // Kept without "保存设置": the next start comes up in it.
    m_window.reset();
    StartWindow();
    QCOMPARE(m_window->BackgroundColor(), reader::Themes()[2].backgroundColor);
    QCOMPARE(checkedTheme(), QStringList{S("夜间")});
    // Colours picked by hand and saved are the reader's own: no theme is checked, and they
    // come back as saved.
    m_dialogs.colour = QColor(10, 40, 20);
    QTest::mouseClick(BackgroundPicker(), Qt::LeftButton);
    QCOMPARE(checkedTheme(), QStringList{});
    QTest::mouseClick(SaveButton(), Qt::LeftButton);
    m_window.reset();
    StartWindow();
    QCOMPARE(m_window->BackgroundColor(), shell::ToColorRef(QColor(10, 40, 20)));
}

void MainWindowTest::translations_makeQtSpeakChinese()
{
    QVERIFY(shell::InstallChineseTranslations(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, u"信息："_qs, u"?"_qs, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), S("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), S("取消"));
    // The expression engine's reasons too, which the search panel and the workbench show.
    QCOMPARE(core::CheckRule(u"(第"_qs).reason, S("缺少右括号"));
}

void MainWindowTest::search_resultsInTheScriptShown()
{
    const QString book = m_data->Book(u"红楼.txt"_qs, G("第1章 贾府\n贾母笑道：来了。\n"));
    QVERIFY(core::WriteIniText(m_data->Settings(), G("简繁转换"), G("红楼"), "s2t"));
    StartWindow(book);
    QCOMPARE(TextView()->toPlainText(), S("第1章 賈府\n賈母笑道：來了。\n"));
    QTest::keyClick(TextView(), Qt::Key_F, Qt::ControlModifier);
    m_window->findChild<QLineEdit *>(u"searchField"_qs)->setText(S("賈母"));
    const QAbstractItemModel *results = m_window->findChild<QTreeView *>(u"searchResults"_qs)->model();
    QTRY_COMPARE(results->rowCount(), 1);
    const QModelIndex chapter = results->index(0, 0);
    QCOMPARE(chapter.data().toString(), S("第1章 賈府（1）"));
    QCOMPARE(results->index(0, 0, chapter).data().toString(), S("【賈母】笑道：來了。"));
}

// The fixture's lines are long (the hit stands after 60 characters of its line) and many (the
// page scrolls), so a panel laid over the text, a row cut at its right edge or a top line lost
// on the new wrap all show.
void MainWindowTest::search_panelBesideTheTextCountsAndFollowsF3()
{
    QByteArray text = G("第1章 甲\n");
    const QByteArray filler = G("这是一段很长的文字，") + G("这是一段很长的文字，") + G("这是一段很长的文字，")
                              + G("这是一段很长的文字，") + G("这是一段很长的文字，") + G("这是一段很长的文字，");
    for (int line = 0; line < 60; ++line)
        text += filler + (line % 20 == 0 ? G("刘老老摆手道") : G("无事")) + '\n';
    text += G("第2章 乙\n") + filler + G("刘老老笑了。\n");
    StartWindow(m_data->Book(u"红楼.txt"_qs, text));
    auto *view = TextView();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int topBefore = view->cursorForPosition(QPoint(1, 1)).position();
    const QRect textBefore = view->geometry();

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    auto *panel = m_window->findChild<QWidget *>(u"searchBar"_qs);
    QVERIFY(panel->isVisible());
    // Beside the text, not over it: the text gave up the room and wrapped anew, with the same
    // text at its top line.
    QVERIFY(!panel->geometry().intersects(view->geometry()));
    QVERIFY(view->width() < textBefore.width());
    QCOMPARE(panel->geometry().right(), textBefore.right());
    const QTextCursor top = view->cursorForPosition(QPoint(1, 1));
    QVERIFY(top.block().position() <= topBefore);
    QVERIFY(top.block().position() + top.block().length() > topBefore);

    auto *field = m_window->findChild<QLineEdit *>(u"searchField"_qs);
    auto *status = m_window->findChild<QLabel *>(u"searchStatus"_qs);
    auto *results = m_window->findChild<QTreeView *>(u"searchResults"_qs);
    field->setText(S("刘老老"));
    QTRY_COMPARE(status->text(), S("共 4 处，2 章"));
    // The row keeps the hit whole with ten characters of its line before it (of the sixty)
    // and the rest after.
    const QModelIndex first = results->model()->index(0, 0, results->model()->index(0, 0));
    QCOMPARE(first.data().toString(), S("这是一段很长的文字，【刘老老】摆手道"));
    QVERIFY(results->visualRect(first).width() > 0);

    // F3 counts k/N and marks the hit's row; Shift+F3 goes back, round from the first to the last.
    view->verticalScrollBar()->setValue(0);
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        const char *count;
        int chapterRow;
        int hitRow;
    } steps[] = {
        {Qt::NoModifier, "1/4，2 章", 0, 0},
        {Qt::NoModifier, "2/4，2 章", 0, 1},
        {Qt::ShiftModifier, "1/4，2 章", 0, 0},
        {Qt::ShiftModifier, "4/4，2 章", 1, 0},
        {Qt::NoModifier, "1/4，2 章", 0, 0},
    };
    for (const auto &step : steps) {
        QTest::keyClick(view, Qt::Key_F3, step.modifiers);
        QCOMPARE(status->text(), S(step.count));
        const QModelIndex current = results->currentIndex();
        QCOMPARE(current.parent().row(), step.chapterRow);
        QCOMPARE(current.row(), step.hitRow);
        QCOMPARE(view->textCursor().selectedText(), S("刘老老"));
    }

    // Closed, the panel gives the room back, the text keeps the keys, and F3 goes on to the
    // next hit.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(view->geometry(), textBefore);
    QCOMPARE(QApplication::focusWidget(), view);
    const int firstHit = view->textCursor().selectionStart();
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->textCursor().selectedText(), S("刘老老"));
    QVERIFY(view->textCursor().selectionStart() > firstHit);
}

void MainWindowTest::search_findsChoosesAndStepsAcrossChapters()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 4, 40));
    auto *text = TextView();
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    auto *field = m_window->findChild<QLineEdit *>(u"searchField"_qs);
    auto *resultsView = m_window->findChild<QTreeView *>(u"searchResults"_qs);
    const QAbstractItemModel *results = resultsView->model();
    auto *status = m_window->findChild<QLabel *>(u"searchStatus"_qs);
    QVERIFY(field->isVisible());
    QCOMPARE(QApplication::focusWidget(), field);
    // 正文1.33, 正文2.33 and so on: one hit in each chapter, far down its text.
    QTest::keyClicks(field, u".33"_qs);
    QTRY_COMPARE(status->text(), S("共 4 处，4 章"));
    QCOMPARE(results->rowCount(), 4);
    const QModelIndex second = results->index(1, 0);
    QCOMPARE(second.data().toString(), S("第2章 题2（1）"));
    QCOMPARE(results->index(0, 0, second).data().toString(), S("正文2【.33】"));

    // Choosing a hit shows its chapter with the hit selected.
    resultsView->setCurrentIndex(results->index(0, 0, second));
    Q_EMIT resultsView->activated(results->index(0, 0, second));
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QCOMPARE(text->textCursor().selectedText(), u".33"_qs);
    const QRect shown = text->cursorRect();
    QVERIFY(text->viewport()->rect().contains(shown.center()));

    // F3 goes on to the next chapter's hit, Shift+F3 back; round from the last to the first.
    QTest::keyClick(text, Qt::Key_F3);
    QCOMPARE(m_window->State().CurrentChapter(), 3);
    QCOMPARE(text->textCursor().selectedText(), u".33"_qs);
    QTest::keyClick(text, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QTest::keyClick(text, Qt::Key_F3);
    QTest::keyClick(text, Qt::Key_F3);
    QTest::keyClick(text, Qt::Key_F3);
    QCOMPARE(m_window->State().CurrentChapter(), 1);

    // A regular expression that is not valid says why, in place.
    m_window->findChild<QCheckBox *>(u"regexBox"_qs)->setChecked(true);
    field->setText(u"(正文"_qs);
    QTRY_VERIFY(status->text().startsWith(S("表达式有误")));
    QCOMPARE(results->rowCount(), 0);

    // Esc in the field closes the panel and leaves the window open.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_dialogs.questions.isEmpty());
}

void MainWindowTest::goToChapterAndFilter()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 12));
    m_dialogs.number = 9;
    QTest::keyClick(TextView(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_dialogs.numberRequests, QStringList{S("章节号（1–12）： 1-12")});
    QCOMPARE(m_window->State().CurrentChapter(), 9);
    m_dialogs.number.reset();
    QTest::keyClick(TextView(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_window->State().CurrentChapter(), 9);

    QTest::keyClick(TextView(), Qt::Key_L, Qt::ControlModifier);
    auto *filter = m_window->findChild<QLineEdit *>(u"chapterFilter"_qs);
    QVERIFY(filter->isVisible());
    // The list shows the rows whose title holds the text (the titles are "第k章 题k").
    const auto shown = [this] {
        QStringList numbers;
        const QAbstractItemModel *rows = ChapterList()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            numbers << rows->index(row, 0).data().toString();
        return numbers;
    };
    QTest::keyClicks(filter, u"1"_qs);
    QCOMPARE(shown(), (QStringList{u"1"_qs, u"10"_qs, u"11"_qs, u"12"_qs}));
    QTest::keyClicks(filter, u"1"_qs);
    QCOMPARE(shown(), (QStringList{u"11"_qs}));
    QTest::keyClick(filter, Qt::Key_Backspace);
    // The third row shown is chapter 11, not the third of the book.
    ChapterList()->setCurrentIndex(ChapterList()->model()->index(2, 0));
    QTest::keyClick(ChapterList(), Qt::Key_Return);
    QCOMPARE(m_window->State().CurrentChapter(), 11);
    QCOMPARE(m_window->SelectedRow(), 10);
    ChapterList()->setFocus();
    QTest::keyClick(ChapterList(), Qt::Key_L, Qt::ControlModifier);
    // A filter that leaves out the chapter being read selects nothing.
    QTest::keyClicks(filter, u"2"_qs);
    QCOMPARE(shown(), (QStringList{u"2"_qs, u"12"_qs}));
    QCOMPARE(m_window->SelectedRow(), -1);
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(!filter->isVisible());
    QCOMPARE(shown().size(), 12);
    // The chapter read stays selected when every row is back.
    QCOMPARE(m_window->SelectedRow(), 10);
    QVERIFY(m_window->isVisible());
}

void MainWindowTest::costlyExpressions_refusedWhileTheWindowLives()
{
    // Lines of prose with no Latin letter: "(.+)+[a-z]$" backtracks without end on each. The
    // workbench and the search panel must answer "表达式太复杂" (a count of 0 would be a lie)
    // and keep taking keys meanwhile.
    const QString book = m_data->Book(u"江湖.txt"_qs, MadeBook({.chapters = 10, .bodyFill = G("话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争")}));
    StartWindow(book);
    QCOMPARE(m_window->State().ChapterCount(), 10);

    QVERIFY(m_window->OpenHeadingRules());
    QPointer<shell::HeadingRulesDialog> dialog = m_window->findChild<shell::HeadingRulesDialog *>();
    dialog->ruleField->setText(u"(?:(.+)+[a-z]$|第)"_qs);
    dialog->Refresh();
    QTRY_VERIFY(dialog->summary->text().startsWith(S("表达式太复杂")));
    QVERIFY(!dialog->applyButton->isEnabled());
    // Esc closes the workbench while a costly rule runs.
    dialog->ruleField->setText(u"^(.+)+[a-z]$"_qs);
    dialog->Refresh();
    QTest::keyClick(dialog->ruleField, Qt::Key_Escape);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(m_window->State().ChapterCount(), 10);

    auto *text = TextView();
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    auto *field = m_window->findChild<QLineEdit *>(u"searchField"_qs);
    auto *regexBox = m_window->findChild<QCheckBox *>(u"regexBox"_qs);
    auto *status = m_window->findChild<QLabel *>(u"searchStatus"_qs);
    regexBox->setChecked(true);
    field->setText(u"(?:(.+)+[a-z]$|第)"_qs);
    QTRY_COMPARE(status->text(), S("表达式太复杂"));
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
}

void MainWindowTest::goToChapter_byTheNumberTheListShows()
{
    // 第3回 stands twice: by row, 4 opened 第3回 again; by number it opens 第四回.
    const QByteArray book = G("第1回 甲\n一\n第2回 乙\n二\n第3回 丙上\n三\n第3回 丙下\n三\n第四回 丁\n四\n第5回 戊\n五\n");
    StartWindow(m_data->Book(u"回目.txt"_qs, book));
    m_dialogs.number = 4;
    QTest::keyClick(TextView(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_dialogs.numberRequests, QStringList{S("章节号（1–5）： 1-5")});
    QCOMPARE(m_window->windowTitle(), S("回目[第四回 丁]"));
    QCOMPARE(QApplication::focusWidget(), TextView());
}

void MainWindowTest::statusLine_tellsWhereTheReaderIs()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3, 200));
    auto *status = m_window->findChild<QLabel *>(u"statusLine"_qs);
    QVERIFY(status && status->isVisible());
    QTRY_COMPARE(status->text(), S("第 1/3 章 · 本章 0% · 全书 0.0%"));
    // The figures themselves are checked against the book's sizes with the reading logic;
    // here, that the line follows the reading.
    QTest::keyClick(TextView(), Qt::Key_PageDown);
    QTRY_VERIFY(!status->text().contains(S("本章 0%")));
    QVERIFY(status->text().startsWith(S("第 1/3 章 · 本章 ")));
    QTest::keyClick(TextView(), Qt::Key_End);
    QTRY_VERIFY(status->text().contains(S("本章 100%")));
    QTest::keyClick(TextView(), Qt::Key_Right);
    QTRY_VERIFY(status->text().startsWith(S("第 2/3 章 · 本章 0% · 全书 33.")));
    // Full screen: the time is added; the reader may hide the line there.
    // The hour before and after: the line may be drawn just before the hour turns.
    const QString hourBefore = QTime::currentTime().toString(u"HH:"_qs);
    m_window->setWindowState(Qt::WindowFullScreen);
    QTRY_VERIFY(status->text().contains(hourBefore) || status->text().contains(QTime::currentTime().toString(u"HH:"_qs)));
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    menu->findChild<QAction *>(u"statusInFullScreenAction"_qs)->trigger();
    QVERIFY(!status->isVisible());
    m_window->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(status->isVisible());
}

void MainWindowTest::keys_textFieldsKeepTheirKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    // Every field starts as "abcdef" with the cursor after "c". Left and Right paged the
    // book from any field in the window; PgUp, PgDn and Space, which a line field leaves to
    // its parents or types, must not page either.
    const struct
    {
        const char *name;
        Qt::Key key;
        const char *text;
        int cursor;
    } keys[] = {
        {"Left", Qt::Key_Left, "abcdef", 2},      {"Right", Qt::Key_Right, "abcdef", 4},
        {"Home", Qt::Key_Home, "abcdef", 0},      {"End", Qt::Key_End, "abcdef", 6},
        {"PgUp", Qt::Key_PageUp, "abcdef", 3},    {"PgDn", Qt::Key_PageDown, "abcdef", 3},
        {"Space", Qt::Key_Space, "abc def", 4},
    };
    for (const QString &field : {u"search box"_qs, u"filter box"_qs, u"workbench rule field"_qs}) {
        for (const auto &key : keys) {
            QTest::addRow("%s, %s", qPrintable(field), key.name)
                << field << int(key.key) << QString::fromUtf8(key.text) << key.cursor;
        }
    }
}

void MainWindowTest::keys_textFieldsKeepTheirKeys()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    StartWindow(MakeBook(u"长夜.txt"_qs, 3, 200));
    auto *view = TextView();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_PageDown);
    const int scrolled = view->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QLineEdit *edit = nullptr;
    if (field == u"search box") {
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        edit = m_window->findChild<QLineEdit *>(u"searchField"_qs);
    } else if (field == u"filter box") {
        QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
        edit = m_window->findChild<QLineEdit *>(u"chapterFilter"_qs);
    } else {
        edit = m_window->OpenHeadingRules()->findChild<QLineEdit *>(u"ruleField"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(edit->window()));
        edit->window()->activateWindow();
    }
    QVERIFY(edit && edit->isVisible());
    edit->setFocus();
    edit->setText(u"abcdef"_qs);
    edit->setCursorPosition(3);
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->cursorPosition(), cursor);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QCOMPARE(view->verticalScrollBar()->value(), scrolled);
}

void MainWindowTest::filter_downUpAndEnterReachTheList()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 12));
    QTest::keyClick(TextView(), Qt::Key_L, Qt::ControlModifier);
    auto *filter = m_window->findChild<QLineEdit *>(u"chapterFilter"_qs);
    QTest::keyClicks(filter, u"1"_qs);
    // Rows 1, 10, 11 and 12 are left; Down goes into the list at the first, then on.
    QTest::keyClick(filter, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), ChapterList());
    QCOMPARE(m_window->SelectedRow(), 0);
    QTest::keyClick(ChapterList(), Qt::Key_Down);
    QCOMPARE(m_window->SelectedRow(), 9);
    // Enter in the list shows the chapter and reading goes on in the text.
    QTest::keyClick(ChapterList(), Qt::Key_Return);
    QCOMPARE(m_window->State().CurrentChapter(), 10);
    QCOMPARE(QApplication::focusWidget(), TextView());
    QTest::keyClick(TextView(), Qt::Key_PageDown);
    QCOMPARE(m_window->State().CurrentChapter(), 11);
    // Up from the filter goes to the last row left; Enter in the filter shows the row found.
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Up);
    QCOMPARE(m_window->SelectedRow(), 11);
    filter->setFocus();
    filter->setText(u"10"_qs);
    QTest::keyClick(filter, Qt::Key_Return);
    QCOMPARE(m_window->State().CurrentChapter(), 10);
    QCOMPARE(QApplication::focusWidget(), TextView());
}

// A chapter over 4 MB is shown 1 MB at a time; its scroll bar still spans the chapter: the
// handle stands at the top line's share of it, moving it goes there, and reading on moves it.
// A chapter of normal length has the view's own bar back.
void MainWindowTest::longChapter_scrollBarSpansTheWholeChapter()
{
    StartWindow(m_data->Book(u"长卷.txt"_qs, MadeBook({.chapters = 1, .linesPerChapter = 400000, .lineEnd = "\n"}) + G("第2章 短\n完。\n")));
    const reader::ReaderState &state = m_window->State();
    QCOMPARE(state.CurrentChapter(), 1);
    const qint64 size = state.Book().PageSize(state.CurrentPage());
    QVERIFY(size > reader::ReaderState::LongPageBytes);
    auto *bar = TextView()->findChild<QScrollBar *>(u"spanBar"_qs);
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->pageStep() < bar->maximum() / 3);
    QCOMPARE(bar->geometry(), TextView()->verticalScrollBar()->geometry());

    bar->setSliderPosition(bar->maximum() / 2);
    const qint64 middle = qint64(bar->maximum() / 2);
    QVERIFY2(qAbs(state.TopLine() - middle) < 20, qPrintable(QString::number(state.TopLine())));
    QVERIFY(TextView()->toPlainText().size() < 2 * reader::ReaderState::WindowBytes);
    QTRY_COMPARE(qint64(bar->value()), state.TopLine());

    TextView()->setFocus();
    for (int k = 0; k < 5; ++k)
        QTest::keyClick(TextView(), Qt::Key_PageDown);
    QTRY_VERIFY(qint64(bar->value()) > middle);
    QTRY_COMPARE(qint64(bar->value()), state.TopLine());

    // End and Home go to the chapter's own end and start, not the window's.
    QTest::keyClick(TextView(), Qt::Key_End);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(TextView()->toPlainText().endsWith(u"正文1.400000\n"_qs));
    QCOMPARE(state.Progress(true).chapterPercent, 100.0);
    QTest::keyClick(TextView(), Qt::Key_Home);
    QTRY_COMPARE(bar->value(), 0);
    QVERIFY(TextView()->toPlainText().startsWith(u"第1章 题1\n"_qs));
    // The view at its window's end is not at the chapter's: the share read is the top line's.
    TextView()->verticalScrollBar()->setValue(TextView()->verticalScrollBar()->maximum());
    QVERIFY(state.Progress(true).chapterPercent < 50.0);

    QTest::keyClick(TextView(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(state.CurrentChapter(), 2);
    QVERIFY(!bar->isVisible());
}

void MainWindowTest::wheel_readsOnAcrossChapterEnds()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3, 200));
    auto *view = TextView();
    const auto turn = [view](int delta) {
        const QPointF at(view->viewport()->width() / 2, view->viewport()->height() / 2);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    };
    // Within a chapter the wheel scrolls it.
    turn(-120);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    // At its end the wheel reads on into the next chapter's top, as PgDn does.
    m_window->ScrollToEnd();
    turn(-120);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    // Right after a turn across, the wheel rests; then at the top it goes back to the end
    // of the chapter before.
    turn(120);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QTest::qWait(400);
    turn(120);
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

void MainWindowTest::workbench_namedAndCleaningPages()
{
    const QString book = m_data->Book(u"净化.txt"_qs, G("第1章 甲\n一。本章未完，请翻页\n第2章 乙\n二\n第3章 丙\n三\n尾声\n完了。\n"));
    StartWindow(book);
    QCOMPARE(m_window->State().ChapterCount(), 3);
    auto *dialog = m_window->OpenHeadingRules();
    QVERIFY(dialog);
    // 尾声 stands inside 第3章: the box that makes it a chapter is suggested, and ticked and
    // applied, it is one.
    QVERIFY(dialog->summary->text().contains(S("也把序、楔子、尾声、番外当作标题")));
    dialog->namedBox->setChecked(true);
    QTRY_COMPARE(dialog->chapters->model()->rowCount(), 4);
    dialog->applyButton->click();
    QTRY_COMPARE(m_window->State().ChapterCount(), 4);
    QVERIFY(m_window->State().TakesNamedHeadings());
    // The 净化 page: a ready rule, once chosen, cleans the page shown and counts its hits.
    dialog = m_window->OpenHeadingRules();
    auto *page = dialog->findChild<shell::CleaningRulesPage *>();
    QVERIFY(page);
    QCOMPARE(page->rules->topLevelItemCount(), 0);
    Q_EMIT page->readyRules->itemActivated(page->readyRules->item(1));
    QCOMPARE(page->rules->topLevelItemCount(), 1);
    QCOMPARE(page->rules->topLevelItem(0)->text(3), u"1"_qs);
    QVERIFY(page->preview->toPlainText().contains(S("【本章未完，请翻页】")));
    QCOMPARE(m_window->State().CurrentChapter(), 1);
    QCOMPARE(m_window->State().CleanedOnPage().size(), 1);
    QVERIFY(!TextView()->toPlainText().contains(S("本章未完")));
    QVERIFY(TextView()->toPlainText().contains(S("一。")));
}

void MainWindowTest::headingRules_liveListAndApply()
{
    const QString book = m_data->Book(u"江湖.txt"_qs, G("第一章：初入江湖\n一\n第二章：再会\n\n第二章：再会\n三\n他读到第三章 的时候笑了。\n"));
    StartWindow(book);
    QCOMPARE(m_window->State().ChapterCount(), 1);
    QVERIFY(m_window->OpenHeadingRules());
    auto *dialog = m_window->findChild<shell::HeadingRulesDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->summary->text().startsWith(S("默认规则：1 章")));
    // The built-in rules, each with what it finds here; a click puts one into the field.
    QCOMPARE(dialog->presets->count(), 1 + shell::HeadingRulesDialog::PresetRules().size());
    QTRY_VERIFY(dialog->presets->item(4)->text().endsWith(S("  3 章")));
    Q_EMIT dialog->presets->itemClicked(dialog->presets->item(4));
    QCOMPARE(dialog->ruleField->text(), shell::HeadingRulesDialog::PresetRules()[3]);

    dialog->ruleField->setText(u"(第"_qs);
    QTRY_VERIFY(dialog->summary->text().startsWith(S("表达式有误")));
    QVERIFY(!dialog->applyButton->isEnabled());

    dialog->ruleField->setText(u"^第.+章："_qs);
    QTRY_COMPARE(dialog->chapters->model()->rowCount(), 3);
    QCOMPARE(dialog->chapters->model()->index(1, 3).data().toString(), S("空章"));
    QCOMPARE(dialog->chapters->model()->index(2, 3).data().toString(), S("重复标题"));
    QVERIFY(dialog->summary->text().contains(S("默认规则找到 1 章")));
    dialog->chapters->setCurrentIndex(dialog->chapters->model()->index(1, 0));
    QVERIFY(dialog->preview->toPlainText().startsWith(S("第二章：再会\n\n第二章：再会\n三\n")));

    QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
    QCOMPARE(m_window->State().ChapterCount(), 3);
    QCOMPARE(m_window->State().HeadingRule(), u"^第.+章："_qs);
    QCOMPARE(m_window->CellText(0, 1), G("第一章：初入江湖"));
    // Merging the heading written twice: two chapters.
    dialog->mergeBox->setChecked(true);
    QTRY_COMPARE(dialog->chapters->model()->rowCount(), 2);
    QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
    QCOMPARE(m_window->State().ChapterCount(), 2);
    QVERIFY(m_window->State().MergesRepeatedHeadings());
    QTest::mouseClick(dialog->defaultButton, Qt::LeftButton);
    QCOMPARE(m_window->State().ChapterCount(), 1);
    QVERIFY(m_window->State().HeadingRule().isEmpty());
    QVERIFY(!m_window->State().MergesRepeatedHeadings());
}

void MainWindowTest::pageLayout_appliesAtOnceAndIsKept()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 2, 3));
    shell::PageLayoutDialog *dialog = m_window->OpenPageLayout();
    QVERIFY(dialog);
    auto *text = TextView();
    dialog->sideMarginBox->setValue(30);
    QCOMPARE(text->viewport()->geometry().left() - text->contentsRect().left(), 30);
    // A narrow column is centred.
    dialog->maxLineWidthBox->setValue(200);
    const QRect column = text->viewport()->geometry();
    QVERIFY2(qAbs(column.width() - 200) <= 2, qPrintable(QString::number(column.width()) + u' ' + QString::number(text->width())));
    QVERIFY(qAbs((column.left() - text->contentsRect().left()) - (text->contentsRect().right() - column.right()
                                                                    - text->verticalScrollBar()->width())) <= 2);
    dialog->paragraphGapBox->setValue(1);
    dialog->indentBox->setValue(2);
    QCOMPARE(text->toPlainText(), S("第1章 题1\n\n　　正文1.1\n\n　　正文1.2\n\n　　正文1.3\n"));
    const QString settings = core::SettingsFileOf(m_data->Root());
    QCOMPARE(core::ReadIniText(settings, G("版式"), G("边距")), QByteArray("30"));
    QCOMPARE(core::ReadIniText(settings, G("版式"), G("首行缩进")), QByteArray("2"));
    m_window.reset();
    StartWindow();
    QCOMPARE(TextView()->viewport()->geometry().width(), column.width());
}

void MainWindowTest::fullScreen_keepsTheTextAtTheTop()
{
    StartWindow(m_data->Book(u"长夜.txt"_qs, MadeBook({.chapters = 1, .linesPerChapter = 120, .lineEnd = "\n",
                                                       .bodyFill = G("夜").repeated(60)})));
    m_window->resize(1200, 800);
    auto *text = TextView();
    for (int page = 0; page < 6; ++page)
        QTest::keyClick(text, Qt::Key_PageDown);
    const int topPosition = text->cursorForPosition(QPoint(1, 1)).position();
    QVERIFY(topPosition > 0);
    // Hiding the list widens the view, and showing it narrows it again; the lines wrap anew.
    auto *full = FullScreenBox();
    for (int click = 0; click < 2; ++click) {
        const int width = text->width();
        QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, full->height() / 2));
        QVERIFY(text->width() != width);
        QTextCursor topLine = text->cursorForPosition(QPoint(1, 1));
        QVERIFY(topLine.position() <= topPosition);
        topLine.movePosition(QTextCursor::EndOfLine);
        QVERIFY2(topLine.position() >= topPosition, qPrintable(QString::number(topLine.position()) + u' ' + QString::number(topPosition)));
    }
}

void MainWindowTest::pageLayout_brokenValuesFallBack_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("shown");
    QTest::newRow("spacing kept") << G("行距") << QByteArray("150") << u"lineSpacingBox"_qs << 150;
    QTest::newRow("spacing not a number") << G("行距") << G("宽") << u"lineSpacingBox"_qs << 100;
    QTest::newRow("spacing beyond the range") << G("行距") << QByteArray("1000") << u"lineSpacingBox"_qs << 300;
    QTest::newRow("margin with a unit") << G("边距") << QByteArray("30px") << u"sideMarginBox"_qs << 4;
    QTest::newRow("margin empty") << G("边距") << QByteArray() << u"sideMarginBox"_qs << 4;
    QTest::newRow("width negative") << G("最大行宽") << QByteArray("-20") << u"maxLineWidthBox"_qs << 0;
    QTest::newRow("gap broken") << G("段间距") << QByteArray("x") << u"paragraphGapBox"_qs << 0;
    QTest::newRow("indent beyond the range") << G("首行缩进") << QByteArray("9") << u"indentBox"_qs << 4;
}

void MainWindowTest::pageLayout_brokenValuesFallBack()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, stored);
    QFETCH(QString, box);
    QFETCH(int, shown);
    QVERIFY(core::WriteIniText(m_data->Settings(), G("版式"), key, stored));
    StartWindow(MakeBook(u"长夜.txt"_qs, 2));
    shell::PageLayoutDialog *dialog = m_window->OpenPageLayout();
    QCOMPARE(dialog->findChild<QSpinBox *>(box)->value(), shown);
}

void MainWindowTest::lineSpacing_spreadsLinesAndKeepsTheLine()
{
    // Lines long enough to wrap, so that the spacing shows inside a paragraph as well.
    const QString book = m_data->Book(u"长夜.txt"_qs, MadeBook({.chapters = 2, .linesPerChapter = 80, .lineEnd = "\n",
                                                                .bodyFill = G("夜").repeated(60)}));
    StartWindow(book);
    auto *text = TextView();
    for (int page = 0; page < 3; ++page)
        QTest::keyClick(text, Qt::Key_PageDown);
    const QString top = TopLine();
    const auto secondBlock = [](const QPlainTextEdit *view) { return view->cursorForPosition(QPoint(1, 1)).block().next(); };
    const QTextBlock block = secondBlock(text);
    const QTextLayout *layout = block.layout();
    const auto height = [&] { return text->document()->documentLayout()->blockBoundingRect(block).height(); };
    const qreal plain = height();
    QVERIFY(layout->lineCount() >= 2);

    shell::PageLayoutDialog *dialog = m_window->OpenPageLayout();
    dialog->lineSpacingBox->setValue(200);
    QCOMPARE(TopLine(), top);
    QCOMPARE(secondBlock(text), block);
    const qreal lineHeight = layout->lineAt(0).height();
    QVERIFY(qAbs(layout->lineAt(1).y() - layout->lineAt(0).y() - 2 * lineHeight) <= 1);
    QVERIFY2(qAbs(height() - 2 * plain) <= layout->lineCount(), qPrintable(QString::number(height()) + u' ' + QString::number(plain)));
    // A click lands on the line drawn under it.
    QTextCursor lineStart(block);
    lineStart.setPosition(block.position() + layout->lineAt(1).textStart() + 2);
    const QTextCursor clicked = text->cursorForPosition(text->cursorRect(lineStart).center());
    QCOMPARE(clicked.block(), block);
    QCOMPARE(layout->lineForTextPosition(clicked.positionInBlock()).lineNumber(), 1);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("版式"), G("行距")), QByteArray("200"));
    // Wider margins wrap the lines anew; the text at the top stays in the line at the top.
    const int topPosition = text->cursorForPosition(QPoint(1, 1)).position();
    dialog->sideMarginBox->setValue(120);
    QTextCursor topLine = text->cursorForPosition(QPoint(1, 1));
    QVERIFY(topLine.position() <= topPosition);
    topLine.movePosition(QTextCursor::EndOfLine);
    QVERIFY2(topLine.position() >= topPosition, qPrintable(QString::number(topLine.position()) + u' ' + QString::number(topPosition)));

    m_window.reset();
    StartWindow(book);
    QCOMPARE(TextView()->LineSpacing(), 200);
    dialog = m_window->OpenPageLayout();
    QCOMPARE(dialog->lineSpacingBox->value(), 200);
    dialog->lineSpacingBox->setValue(100);
    const QTextBlock again = secondBlock(TextView());
    TextView()->document()->documentLayout()->blockBoundingRect(again);
    QCOMPARE(again.layout()->lineAt(0).y(), 0.0);
    QCOMPARE(again.layout()->lineAt(1).y(), again.layout()->lineAt(0).height());
}

void MainWindowTest::doubleClick_jumpsToRow()
{
    StartWindow(MakeBook(u"长夜.txt"_qs, 3));
    auto *list = ChapterList();
    const QPoint row2 = list->visualRect(list->model()->index(1, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row2);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    QCOMPARE(TextView()->toPlainText(), u"第2章 题2\n正文2.1\n"_qs);
}

void MainWindowTest::close_asksForTheRecord_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("close box, cancel") << false << Answer::Cancel << false << QByteArray();
    QTest::newRow("close box, no") << false << Answer::No << true << QByteArray();
    QTest::newRow("close box, yes") << false << Answer::Yes << true << QByteArray("3");
    QTest::newRow("escape, cancel") << true << Answer::Cancel << false << QByteArray();
    QTest::newRow("escape, yes") << true << Answer::Yes << true << QByteArray("3");
}

void MainWindowTest::close_asksForTheRecord()
{
    QFETCH(bool, byEscape);
    QFETCH(Answer, answer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, record);
    const QString book = MakeBook(u"长夜.txt"_qs, 3);
    StartWindow(book);
    auto *text = TextView();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Right);
    QTest::keyClick(text, Qt::Key_Right);
    m_dialogs.answer = answer;
    if (byEscape)
        QTest::keyClick(text, Qt::Key_Escape);
    else
        m_window->close();
    QCOMPARE(m_dialogs.questions, QStringList{u"是否保存[长夜]阅读记录？"_qs});
    QCOMPARE(m_window->isVisible(), !closed);
    const QString settings = core::SettingsFileOf(m_data->Root());
    QCOMPARE(core::ReadIniText(settings, G("阅读记录"), G("长夜")), record);
    if (!record.isEmpty())
        QCOMPARE(core::ReadIniText(settings, G("阅读记录"), G("上次阅读")), core::ToGbk(book));
}

void MainWindowTest::closeQuestion_dontAskAgainBox_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("button");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("yes, ticked") << true << int(QMessageBox::Yes) << Answer::Yes;
    QTest::newRow("no, ticked") << true << int(QMessageBox::No) << Answer::No;
    QTest::newRow("no, not ticked") << false << int(QMessageBox::No) << Answer::No;
    QTest::newRow("cancel, ticked") << true << int(QMessageBox::Cancel) << Answer::Cancel;
}

void MainWindowTest::closeQuestion_dontAskAgainBox()
{
    QFETCH(bool, tick);
    QFETCH(int, button);
    QFETCH(Answer, answer);
    // The real box: its text, its three buttons and the "不再询问" box, answered by a reader.
    shell::QtDialogs dialogs;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->windowTitle() + u'|' + box->text() + u'|' + box->checkBox()->text();
        box->checkBox()->setChecked(tick);
        box->button(QMessageBox::StandardButton(button))->click();
    });
    bool dontAskAgain = !tick;
    QCOMPARE(dialogs.AskYesNoCancelOrRemember(S("是否保存[长夜]阅读记录？"), dontAskAgain), answer);
    QCOMPARE(text, S("信息：|是否保存[长夜]阅读记录？|不再询问"));
    QCOMPARE(dontAskAgain, tick);
}

void MainWindowTest::drop_putsLastPathIntoPathBox()
{
    StartWindow();
    auto drop = [this](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_window.get(), &enter);
        QDropEvent dropped(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_window.get(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    auto *path = PathBox();
    QVERIFY(drop({QUrl::fromLocalFile(u"/书/甲.txt"_qs)}));
    QCOMPARE(path->text(), u"/书/甲.txt"_qs);
    QVERIFY(drop({QUrl::fromLocalFile(u"/书/乙.txt"_qs), QUrl::fromLocalFile(u"/书/目录"_qs)}));
    QCOMPARE(path->text(), u"/书/目录"_qs);
    QCOMPARE(m_window->State().BookName(), QByteArray());

    // A name whose bytes a drop cannot hand over is refused, and the user told what to do.
    QVERIFY(drop({QUrl::fromLocalFile(u"/书/\uFFFD\uFFFD.txt"_qs)}));
    QCOMPARE(path->text(), u"/书/目录"_qs);
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY(m_dialogs.messages[0].contains(u"moyexuan"_qs));
}

void MainWindowTest::colourPickers_applyOnlyConfirmedPicks()
{
    StartWindow();
    auto *textPicker = TextPicker();
    auto *backPicker = BackgroundPicker();
    m_dialogs.colour = QColor(255, 0, 0);
    QTest::mouseClick(textPicker, Qt::LeftButton);
    QCOMPARE(m_window->TextColor(), 0x0000FFu);
    m_dialogs.colour = QColor(0, 0, 255);
    QTest::mouseClick(backPicker, Qt::LeftButton);
    QCOMPARE(m_window->BackgroundColor(), 0xFF0000u);
    QCOMPARE(TextView()->palette().color(QPalette::Base), QColor(0, 0, 255));
    m_dialogs.colour.reset();
    QTest::mouseClick(textPicker, Qt::LeftButton);
    QCOMPARE(m_window->TextColor(), 0x0000FFu);
    QCOMPARE(ReadFile(core::SettingsFileOf(m_data->Root())), reader::SettingsStore::DefaultSettings());
}

void MainWindowTest::saveSettings_writesAndConfirms()
{
    StartWindow();
    m_dialogs.colour = QColor(1, 2, 3);
    QTest::mouseClick(TextPicker(), Qt::LeftButton);
    QTest::mouseClick(SaveButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.messages, QStringList{u"写入新配置保存成功"_qs});
    QCOMPARE(core::ReadIniText(core::SettingsFileOf(m_data->Root()), G("配色"), G("文本颜色")),
             QByteArray::number(0x030201));
}

void MainWindowTest::font_missingFamilyShownInAnInstalledChineseOne()
{
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (chinese.isEmpty())
        QSKIP("no font for Chinese is installed");
    // A new settings file names 微软雅黑, which Linux lacks.
    StartWindow();
    const QString shown = QFontInfo(TextView()->font()).family();
    QVERIFY2(chinese.contains(shown), qPrintable(shown));
    QVERIFY(QFontInfo(TextView()->font()).bold());
    QVERIFY(FontButton()->toolTip().contains(S("微软雅黑")));
    QVERIFY(FontButton()->toolTip().contains(shown));
    // The settings keep the family asked for.
    QCOMPARE(m_window->ViewFont().faceName, G("微软雅黑"));
}

void MainWindowTest::fontDialog_okWithoutChangeKeepsTheFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("points");
    // 微软雅黑 is what a new settings file names and Linux lacks: the chooser opened on another
    // family and handed back its regular style, so OK turned bold text regular.
    QTest::newRow("missing family, bold") << S("微软雅黑") << true << false << 18;
    QTest::newRow("missing family, regular") << S("微软雅黑") << false << false << 12;
    QTest::newRow("missing family, bold italic") << S("宋体") << true << true << 24;
}

void MainWindowTest::fontDialog_okWithoutChangeKeepsTheFont()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(int, points);
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (chinese.isEmpty())
        QSKIP("no font for Chinese is installed");
    QVERIFY(!QFontDatabase::hasFamily(family));
    shell::QtDialogs dialogs;
    // OK at once, as a reader who only looks does.
    QTimer::singleShot(0, [] {
        if (auto *chooser = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            chooser->accept();
    });
    const auto choice = dialogs.ChooseFont({family, points, bold, italic, false, false});
    QVERIFY(choice);
    QVERIFY2(chinese.contains(choice->family), qPrintable(choice->family));
    QCOMPARE(choice->weight >= 700, bold);
    QCOMPARE(choice->italic, italic);
    QCOMPARE(choice->pointSizeTenths, points * 10);
}

void MainWindowTest::fontDialog_cancelChangesNothing()
{
    StartWindow();
    auto *text = TextView();
    const QFont before = text->font();
    const reader::LogicalFont logicalBefore = m_window->ViewFont();
    QTest::mouseClick(FontButton(), Qt::LeftButton);
    // The chooser starts from the view's font.
    QCOMPARE(m_dialogs.fontRequests, QStringList{u"微软雅黑"_qs});
    QCOMPARE(text->font(), before);
    QCOMPARE(m_window->ViewFont(), logicalBefore);

    // OK without a change keeps 18 pt bold.
    m_dialogs.echoFont = true;
    QTest::mouseClick(FontButton(), Qt::LeftButton);
    QCOMPARE(m_window->ViewFont().ToFontDescription(m_window->ScreenDpiY()), logicalBefore.ToFontDescription(m_window->ScreenDpiY()));
    QCOMPARE(m_window->ViewFont().ToFontDescription(m_window->ScreenDpiY()).size, 18);
    QVERIFY(m_window->ViewFont().ToFontDescription(m_window->ScreenDpiY()).bold);
    m_dialogs.echoFont = false;

    m_dialogs.font = shell::FontChoice{u"DejaVu Sans"_qs, 105, 600, true, false, false};
    QTest::mouseClick(FontButton(), Qt::LeftButton);
    const reader::FontDescription chosen = m_window->ViewFont().ToFontDescription(m_window->ScreenDpiY());
    QCOMPARE(chosen, (reader::FontDescription{0, false, true, false, false, 10, QByteArray("DejaVu Sans")}));
    QCOMPARE(text->font().family(), u"DejaVu Sans"_qs);
    QVERIFY(text->font().italic());
}

void MainWindowTest::openFileDialog_cancelKeepsPath()
{
    StartWindow();
    auto *path = PathBox();
    path->setText(u"/书/甲.txt"_qs);
    const QString current = QDir::currentPath();
    QTest::mouseClick(BrowseButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs.fileRequests, QStringList{u"文档路径|TXT文档(*.txt)"_qs});
    QCOMPARE(path->text(), u"/书/甲.txt"_qs);

    m_dialogs.files = shell::FilePick{u"/"_qs, {u"甲.txt"_qs, u"乙.txt"_qs}};
    QTest::mouseClick(BrowseButton(), Qt::LeftButton);
    QCOMPARE(path->text(), u"/甲.txt\r\n/乙.txt"_qs);
    m_dialogs.files = shell::FilePick{u"/书"_qs, {u"长夜.txt"_qs}};
    QTest::mouseClick(BrowseButton(), Qt::LeftButton);
    QCOMPARE(path->text(), u"/书/长夜.txt"_qs);
    QCOMPARE(QDir::currentPath(), current);
}

void MainWindowTest::openFileDialog_startsByTheLastBookAndOpensThePick()
{
    // No book yet: the home folder, not the program's.
    StartWindow();
    QTest::keyClick(TextView(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_dialogs.fileFolders, QStringList{QDir::homePath()});
    // One book picked opens at once and stays in the path box.
    const QString book = MakeBook(u"长夜.txt"_qs, 3);
    m_dialogs.files = shell::FilePick{QFileInfo(book).absolutePath(), {u"长夜.txt"_qs}};
    QTest::mouseClick(BrowseButton(), Qt::LeftButton);
    QCOMPARE(m_window->windowTitle(), u"长夜[第1章 题1]"_qs);
    QCOMPARE(PathBox()->text(), book);
    QCOMPARE(QApplication::focusWidget(), TextView());
    // The next time the chooser starts in that book's folder; "解 析" opens it again in place.
    m_dialogs.files.reset();
    QTest::keyClick(TextView(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_dialogs.fileFolders.back(), QFileInfo(book).absolutePath());
    QTest::keyClick(TextView(), Qt::Key_Right);
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
}

void MainWindowTest::split_refusesInputAndStopsOnClose()
{
    const QString first = MakeBook(u"甲.txt"_qs, 3);
    StartWindow(first);
    auto *text = TextView();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Right);
    auto *path = PathBox();
    const QString second = MakeBook(u"乙.txt"_qs, 2000);
    path->setText(second);

    // Handled at the split's first progress report: input that would open or page, then a
    // close request.
    m_dialogs.files = shell::FilePick{u"/"_qs, {u"x.txt"_qs}};
    m_dialogs.answer = Answer::No;
    // The first report comes while the book is read for its headings: the bar is busy, with
    // no count yet ("解析中 0/1" said once that a chapter of one was written).
    QString barText = u"not reported"_qs;
    // The status line told of the first book beside the second's start: it is blank meanwhile.
    QCoreApplication::processEvents();
    const QString statusBefore = m_window->findChild<QLabel *>(u"statusLine"_qs)->text();
    QString statusWhileSplitting = u"not read"_qs;
    QTimer::singleShot(0, m_window.get(), [&] {
        barText = m_window->findChild<QProgressBar *>()->text();
        QCoreApplication::sendPostedEvents();
        statusWhileSplitting = m_window->findChild<QLabel *>(u"statusLine"_qs)->text();
        QTest::mouseClick(BrowseButton(), Qt::LeftButton);
        QTest::mouseClick(OpenButton(), Qt::LeftButton);
        QTest::keyClick(text, Qt::Key_Right);
        m_window->close();
    });
    QTest::mouseClick(OpenButton(), Qt::LeftButton);
    QCOMPARE(barText, QString());
    QVERIFY(statusBefore.startsWith(u"第 2/3 章"_qs));
    QCOMPARE(statusWhileSplitting, QString());
    QVERIFY(m_dialogs.fileRequests.isEmpty());
    QCOMPARE(m_window->State().BookName(), G("甲"));
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    // The path box names the book still open.
    QCOMPARE(path->text(), first);
    // Stopped while the book was still being read, or with its files half written: either
    // way its index holds no finished chapter count.
    const QString index = m_data->Root() + S("乙/乙_Data.ini");
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数")).toInt(), 0);
    // Asked once on leaving the first book, once on closing the window.
    QTRY_COMPARE(m_dialogs.questions, (QStringList{u"是否保存[甲]阅读记录？"_qs, u"是否保存[甲]阅读记录？"_qs}));
    QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
