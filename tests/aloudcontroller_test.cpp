#include "core/codepage.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "fakeviews.h"
#include "reader/aloudcontroller.h"
#include "reader/qtspeech.h"
#include "reader/readerstate.h"
#include "reader/settingkeys.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// A voice that only records: a sentence ends when the test says so.
class RecordingVoice : public reader::SpeechEngine
{
public:
    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Say(const QString &sentence) override { said->append(sentence); }
    void Pause() override {}
    void Resume() override {}
    void Stop() override {}
    void Finish() { m_listener(Event::Finished, {}); }

    QStringList *said = nullptr;

private:
    Listener m_listener;
};

// Two chapters of hard-wrapped, indented paragraphs (13 and 11 sentences, headings included).
// Each paragraph's first sentence runs over a wrapped line break, so it is spoken and marked
// whole only when what is read is the shown (joined) text, not the cache file's lines.
QByteArray WrappedBook()
{
    QByteArray book = G("第1章 甲\n");
    for (int k = 1; k <= 6; ++k)
        book += G("　　第") + QByteArray::number(k) + G("句话很长，一直写到这一行的末尾而没有") + G("\n在第二行才说完。又一句。\n");
    book += G("第2章 乙\n　　");
    for (int k = 1; k <= 10; ++k)
        book += G("乙章第") + QByteArray::number(k) + G("句。");
    return book + '\n';
}

// A reading state with the book open at chapter 1, its lines joined.
struct OpenBook
{
    explicit OpenBook(const QByteArray &book = WrappedBook())
    {
        view.path = data.Book(u"书.txt"_s, book);
        state.OpenBook();
        state.SetReflow(reader::ReaderState::Reflow::On);
    }
    DataFolder data;
    FakeReaderView view;
    reader::ReaderState state{view, data.Root(), data.Settings()};
};

void SetValue(const QString &settings, const reader::keys::Key &key, const QString &value)
{
    core::WriteIniText(settings, core::Gbk(key.section), core::Gbk(key.name), core::ToGbk(value));
}

} // namespace

class AloudControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void externalEngine_reads20SentencesAcrossTheChapterEndAsShown();
    void start_atTheSelectionElseAtTheTopLine();
    void noVoice_saidOnceWithWhatToInstallAndThePageStays_data();
    void noVoice_saidOnceWithWhatToInstallAndThePageStays();
    void sleep_endsAfterItsTimeOrAtTheChapterEnd();
    void readerMovesElsewhere_theVoiceFollows();
    void longChapter_readAPartAtATimeAndMarkedInTheWindowShown();
    void reshown_goesOnFromTheSentenceAsNowShown();
    void settings_missingOrBrokenValuesFallBack_data();
    void settings_missingOrBrokenValuesFallBack();
    void settings_writtenAndReadBack();
};

// The speech program is a script that appends each sentence it is given to a file and exits:
// the file is what was spoken, in order. Comparing it with the marks the view was given shows
// that the mark follows the voice, sentence by sentence, over the chapter's end.
void AloudControllerTest::externalEngine_reads20SentencesAcrossTheChapterEndAsShown()
{
    OpenBook book;
    QTemporaryDir dir;
    const QString heard = dir.filePath(u"heard"_s);
    const QString script = dir.filePath(u"voice.sh"_s);
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$1\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    SetValue(book.data.Settings(), reader::keys::AloudEngine, u"外部"_s);
    SetValue(book.data.Settings(), reader::keys::AloudCommand, script + u" "_s + heard + u" {text}"_s);

    reader::AloudController aloud(book.state, book.view);
    aloud.Start();
    const auto heardLines = [&heard] {
        return QString::fromUtf8(ReadFile(heard)).split(u'\n', Qt::SkipEmptyParts);
    };
    QTRY_VERIFY_WITH_TIMEOUT(heardLines().size() >= 20, 20000);
    aloud.Stop();
    QVERIFY(!aloud.IsReading());
    const QStringList spoken = heardLines();
    QCOMPARE(spoken.value(0), u"第1章 甲"_s);
    QCOMPARE(spoken.value(1), u"第1句话很长，一直写到这一行的末尾而没有在第二行才说完。"_s);
    QCOMPARE(spoken.value(13), u"第2章 乙"_s);
    QCOMPARE(spoken.value(19), u"乙章第6句。"_s);
    // Each sentence was marked as it was spoken, in the text the view showed then.
    QVERIFY(book.view.spokenMarks.size() >= 20);
    for (int k = 0; k < 20; ++k)
        QCOMPARE(core::FromGbk(book.view.spokenMarks[k]), spoken[k]);
    // The page followed the voice into chapter 2, and the mark scrolled chapter 1 on: its
    // later sentences stand below the first page of lines.
    QCOMPARE(book.state.CurrentChapter(), 2);
    QCOMPARE(book.view.spokenTops.value(0), 0);
    QVERIFY(book.view.spokenTops.value(12) > 0);
    // Stopping takes the mark away; the place read to is kept as when paging.
    QVERIFY(book.view.spoken.isEmpty());
    QVERIFY(book.state.KeepPlace());
    const QByteArray kept = core::ReadIniText(book.data.Settings(), core::Gbk(reader::keys::KeptPlace), G("书"));
    QVERIFY2(kept.startsWith("2,"), kept.constData());
}

void AloudControllerTest::start_atTheSelectionElseAtTheTopLine()
{
    OpenBook book;
    QStringList said;
    reader::AloudController aloud(book.state, book.view, [&said](const reader::SpeechSettings &) {
        auto voice = std::make_unique<RecordingVoice>();
        voice->said = &said;
        return voice;
    });
    // Inside the fourth paragraph's first sentence, as the view shows it (lines joined).
    const qsizetype selected = book.view.chapterText.indexOf(G("第4句"));
    QVERIFY(selected > 0);
    aloud.Start(selected + 2);
    QCOMPARE(said, QStringList{u"第4句话很长，一直写到这一行的末尾而没有在第二行才说完。"_s});
    // Without a selection: the line at the top (line 2 of the joined page is the second
    // paragraph).
    book.view.top = 2;
    aloud.Start();
    QCOMPARE(said.last(), u"第2句话很长，一直写到这一行的末尾而没有在第二行才说完。"_s);
    QVERIFY(aloud.IsReading());
}

void AloudControllerTest::noVoice_saidOnceWithWhatToInstallAndThePageStays_data()
{
    QTest::addColumn<QString>("engine");    // the Qt engine's name, or an external command
    QTest::addColumn<QByteArray>("names");  // what the message must name
    // No speech-dispatcher plugin for Qt: as on a system without speech-dispatcher.
    QTest::newRow("no system engine") << u"qt:no-such-engine"_s << QByteArray("speech-dispatcher");
    // The system's voice as the window makes it, with speech-dispatcher out of reach: its
    // address names no socket, and the program started in its place is not there.
    QTest::newRow("speech-dispatcher absent") << u"system"_s << QByteArray("speech-dispatcher");
    QTest::newRow("speech program missing") << u"/no/such/voice {text}"_s << QByteArray("/no/such/voice");
}

void AloudControllerTest::noVoice_saidOnceWithWhatToInstallAndThePageStays()
{
    QFETCH(QString, engine);
    QFETCH(QByteArray, names);
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock");
    qputenv("SPEECHD_CMD", "/nonexistent/speech-dispatcher");
    OpenBook book;
    const QByteArray page = book.view.chapterText;
    reader::AloudController aloud(book.state, book.view, [&engine](const reader::SpeechSettings &) {
        std::unique_ptr<reader::SpeechEngine> voice;
        if (engine.startsWith(u"qt:"_s)) {
            voice = std::make_unique<reader::QtSpeech>(engine.mid(3));
        } else if (engine == u"system"_s) {
            voice = reader::AloudController::DefaultEngine(reader::SpeechSettings());
        } else {
            reader::SpeechSettings settings;
            settings.engine = reader::SpeechSettings::Engine::External;
            settings.command = engine;
            voice = reader::AloudController::DefaultEngine(settings);
        }
        return voice;
    });
    aloud.Start();
    QTRY_VERIFY(!aloud.IsReading());
    QTest::qWait(50);  // nothing more is said after the end
    QCOMPARE(book.view.messages.size(), 1);
    QVERIFY2(book.view.messages[0].contains(names), book.view.messages[0].constData());
    // Reading by eye goes on: the page and its place as they were, no mark left.
    QCOMPARE(book.view.chapterText, page);
    QCOMPARE(book.state.CurrentChapter(), 1);
    QVERIFY(book.view.spoken.isEmpty());
}

void AloudControllerTest::sleep_endsAfterItsTimeOrAtTheChapterEnd()
{
    OpenBook book;
    QStringList said;
    RecordingVoice *voice = nullptr;
    qint64 now = 1000;
    reader::AloudController aloud(
        book.state, book.view,
        [&](const reader::SpeechSettings &) {
            auto made = std::make_unique<RecordingVoice>();
            made->said = &said;
            voice = made.get();
            return made;
        },
        [&now] { return now; });
    aloud.SetSleep(reader::AloudController::Sleep::Minutes15);
    aloud.Start();
    voice->Finish();
    now += 15 * 60 * 1000 - 1;
    voice->Finish();
    QVERIFY(aloud.IsReading());
    now += 1;
    // The time is up: the sentence that was being spoken ends the reading.
    voice->Finish();
    QVERIFY(!aloud.IsReading());
    QCOMPARE(said.size(), 3);
    QCOMPARE(aloud.SleepSetting(), reader::AloudController::Sleep::Off);

    aloud.SetSleep(reader::AloudController::Sleep::ChapterEnd);
    aloud.Start();
    for (int k = 0; k < 40 && aloud.IsReading(); ++k)
        voice->Finish();
    QVERIFY(!aloud.IsReading());
    QCOMPARE(said.last(), u"又一句。"_s);  // chapter 1's last sentence
    QCOMPARE(book.state.CurrentChapter(), 1);
}

// Paging on to chapter 2 while chapter 1 is read: the voice does not pull the reader back but
// goes on from the top of the page the reader went to.
void AloudControllerTest::readerMovesElsewhere_theVoiceFollows()
{
    OpenBook book;
    QStringList said;
    RecordingVoice *voice = nullptr;
    reader::AloudController aloud(book.state, book.view, [&](const reader::SpeechSettings &) {
        auto made = std::make_unique<RecordingVoice>();
        made->said = &said;
        voice = made.get();
        return made;
    });
    aloud.Start();
    voice->Finish();
    QCOMPARE(said.last(), u"第1句话很长，一直写到这一行的末尾而没有在第二行才说完。"_s);
    book.state.NextChapter();
    voice->Finish();
    QTRY_COMPARE(said.last(), u"第2章 乙"_s);
    QVERIFY(aloud.IsReading());
    QCOMPARE(book.state.CurrentChapter(), 2);
    QCOMPARE(core::FromGbk(book.view.spoken), u"第2章 乙"_s);
    QVERIFY(book.view.messages.isEmpty());
}

// A chapter longer than the long-page size (here 400 bytes; 60 lines of 23) is held by the
// voice a part at a time, as the view shows it a window at a time: every line is said once, in
// order, across the parts' edges, each marked in the window the view holds then (never the
// whole chapter), and going back over an edge says the line before it.
void AloudControllerTest::longChapter_readAPartAtATimeAndMarkedInTheWindowShown()
{
    QByteArray text = G("第1章 长\n");
    QStringList lines{u"第1章 长"_s};
    for (int k = 1; k <= 60; ++k) {
        const QString line = u"第"_s + QString::number(k).rightJustified(2, u'0') + u"行他说了一句话。"_s;
        text += core::ToGbk(line) + '\n';
        lines << line;
    }
    text += G("第2章 短\n完。\n");
    DataFolder data;
    FakeReaderView view;
    view.path = data.Book(u"长卷.txt"_s, text);
    reader::ReaderState state(view, data.Root(), data.Settings());
    state.SetPageWindow(400, 200);
    state.OpenBook();
    QStringList said;
    RecordingVoice *voice = nullptr;
    reader::AloudController aloud(state, view, [&](const reader::SpeechSettings &) {
        auto made = std::make_unique<RecordingVoice>();
        made->said = &said;
        voice = made.get();
        return made;
    });
    aloud.Start();
    for (int k = 0; k < 61; ++k) {
        QCOMPARE(said.size(), k + 1);
        QCOMPARE(said.last(), lines[k]);
        QCOMPARE(core::FromGbk(view.spoken), lines[k]);
        QVERIFY2(view.chapterText.size() < 260, qPrintable(QString::number(view.chapterText.size())));
        voice->Finish();
    }
    QCOMPARE(said.last(), u"第2章 短"_s);
    QCOMPARE(state.CurrentChapter(), 2);

    // Back from line 20 to line 1: the voice's part and the view's window move back too.
    aloud.Stop();
    state.ShowPlace(1, text.indexOf(G("第20行")), 0);
    said.clear();
    QVERIFY(view.chapterText.contains(G("第20行")));
    aloud.Start(view.chapterText.indexOf(G("第20行")));
    QCOMPARE(said.last(), lines[20]);
    for (int k = 19; k >= 1; --k) {
        aloud.Previous();
        QCOMPARE(said.last(), lines[k]);
        QCOMPARE(core::FromGbk(view.spoken), lines[k]);
        QVERIFY(view.chapterText.size() < 260);
    }
}

// Switching the script while reading: the voice goes on from the same sentence, now in the
// script shown, and the mark stands on it in the page as shown anew.
void AloudControllerTest::reshown_goesOnFromTheSentenceAsNowShown()
{
    OpenBook book(G("第1章 开始\n　　这是第一句。后来发生了很多事。\n"));
    QStringList said;
    RecordingVoice *voice = nullptr;
    reader::AloudController aloud(book.state, book.view, [&](const reader::SpeechSettings &) {
        auto made = std::make_unique<RecordingVoice>();
        made->said = &said;
        voice = made.get();
        return made;
    });
    aloud.Start();
    voice->Finish();
    voice->Finish();
    QCOMPARE(said.last(), u"后来发生了很多事。"_s);
    book.state.SetScript(reader::ReaderState::Script::ToTraditional);
    aloud.Reshown();
    QCOMPARE(said.last(), u"後來發生了很多事。"_s);
    QCOMPARE(core::FromGbk(book.view.spoken), u"後來發生了很多事。"_s);
    QVERIFY(aloud.IsReading());
}

void AloudControllerTest::settings_missingOrBrokenValuesFallBack_data()
{
    QTest::addColumn<QByteArray>("section");  // the section's lines as the file holds them
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scrollSpeed");
    const QString fallback = u"espeak-ng -v cmn {text}"_s;
    QTest::newRow("no section") << QByteArray() << 0 << fallback << 0 << 20;
    QTest::newRow("set") << G("[朗读]\r\n引擎=外部\r\n命令=piper -m zh.onnx\r\n语速=-3\r\n滚屏速度=45\r\n") << 1
                         << u"piper -m zh.onnx"_s << -3 << 45;
    QTest::newRow("broken") << G("[朗读]\r\n引擎=什么\r\n命令=\r\n语速=快\r\n滚屏速度=12x\r\n") << 0 << fallback << 0 << 20;
    QTest::newRow("out of range") << G("[朗读]\r\n语速=99\r\n滚屏速度=0\r\n") << 0 << fallback << 10 << 1;
}

void AloudControllerTest::settings_missingOrBrokenValuesFallBack()
{
    QFETCH(QByteArray, section);
    QFETCH(int, engine);
    QFETCH(QString, command);
    QFETCH(int, rate);
    QFETCH(int, scrollSpeed);
    DataFolder data;
    WriteFile(data.Settings(), G("[配色]\r\n文本颜色=0\r\n") + section);
    const reader::SpeechSettings settings = reader::SpeechSettings::Read(data.Settings());
    QCOMPARE(int(settings.engine), engine);
    QCOMPARE(settings.command, command);
    QCOMPARE(settings.rate, rate);
    QCOMPARE(settings.scrollSpeed, scrollSpeed);
}

void AloudControllerTest::settings_writtenAndReadBack()
{
    DataFolder data;
    WriteFile(data.Settings(), G("[配色]\r\n文本颜色=0\r\n"));
    reader::SpeechSettings settings;
    settings.engine = reader::SpeechSettings::Engine::External;
    settings.command = u"espeak-ng -v cmn -s 150 {text}"_s;
    settings.voice = u"普通话"_s;
    settings.rate = 4;
    settings.pitch = -2;
    settings.scrollSpeed = 33;
    QVERIFY(settings.Write(data.Settings()));
    QCOMPARE(reader::SpeechSettings::Read(data.Settings()), settings);
    // The other sections stay.
    QCOMPARE(core::ReadIniText(data.Settings(), G("配色"), G("文本颜色")), QByteArray("0"));
}

QTEST_GUILESS_MAIN(AloudControllerTest)
#include "aloudcontroller_test.moc"
