#include "core/booksplitter.h"
#include "core/fileio.h"
#include "reader/externalspeech.h"
#include "reader/qtspeech.h"
#include "reader/readaloud.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// A voice that only records: a sentence ends when the test says so.
class RecordingVoice : public reader::SpeechEngine
{
public:
    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Say(const QString &sentence) override { said.append(sentence); }
    void Pause() override { calls.append(u"pause"_s); }
    void Resume() override { calls.append(u"resume"_s); }
    void Stop() override { calls.append(u"stop"_s); }
    void Finish() { m_listener(Event::Finished, {}); }
    void Fail() { m_listener(Event::Failed, G("坏了")); }

    QStringList said;
    QStringList calls;

private:
    Listener m_listener;
};

// The pages of a split, shown with hard-wrapped lines joined, as the window shows them.
class JoinedPages : public reader::ShownPages
{
public:
    explicit JoinedPages(core::SplitResult split) : m_split(std::move(split)) {}
    int LastChapter() const override { return m_split.chapterCount; }
    reader::ShownPart Shown(int chapter, qint64, double) override
    {
        const QString file = chapter == 0 ? m_split.frontMatterFile : m_split.chapterFiles.value(chapter - 1);
        core::DisplayOptions options;
        options.join = true;
        return {core::ShowText(file.isEmpty() ? QByteArray() : core::ReadFileBytes(m_split.bookDir + file), options)};
    }
    QByteArray Stored(int chapter) const
    {
        return core::ReadFileBytes(m_split.bookDir + m_split.chapterFiles.value(chapter - 1));
    }

private:
    core::SplitResult m_split;
};

// Two chapters of hard-wrapped, indented paragraphs (13 and 11 sentences, headings included):
// each paragraph's first sentence runs over a wrapped line
// break ("…而没有" / "在第二行才说完。"), so it is spoken whole only when what is spoken is the
// shown (joined) text.
QByteArray WrappedBook()
{
    QByteArray book = G("第1章 甲\n");
    for (int k = 1; k <= 6; ++k)
        book += G("　　第") + QByteArray::number(k) + G("句话很长，一直写到这一行的末尾而没有")
                + G("\n在第二行才说完。又一句。\n");
    book += G("第2章 乙\n　　");
    for (int k = 1; k <= 10; ++k)
        book += G("乙章第") + QByteArray::number(k) + G("句。");
    return book + '\n';
}

core::SplitResult Split(const DataFolder &data, const QByteArray &book)
{
    QList<QByteArray> titles;
    return SplitInto(data.Book(u"书.txt"_s, book), data.Root(), titles);
}

} // namespace

class ReadAloudTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_goesOnAcrossTheChapterEndAsShown();
    void start_atTheSentenceHoldingThePlace();
    void controls_pauseNextPreviousStop();
    void engineFailure_endsOnceWithItsReason();
    void external_textNeverReachesAShell_data();
    void external_textNeverReachesAShell();
    void external_missingProgramIsNamed();
    void qtVoice_withoutEngineSaysWhatToInstall();
};

void ReadAloudTest::read_goesOnAcrossTheChapterEndAsShown()
{
    DataFolder data;
    JoinedPages pages(Split(data, WrappedBook()));
    RecordingVoice voice;
    QList<reader::SpokenSentence> started;
    reader::ReadAloud aloud(voice, pages, [&](const reader::SpokenSentence &s) { started.append(s); }, {});
    aloud.Start(1, 0);
    while (started.size() < 20 && aloud.IsReading())
        voice.Finish();
    QCOMPARE(started.size(), 20);
    QCOMPARE(voice.said.value(1), u"第1句话很长，一直写到这一行的末尾而没有在第二行才说完。"_s);
    QCOMPARE(started[13].chapter, 2);
    QCOMPARE(voice.said.value(13), u"第2章 乙"_s);
    QCOMPARE(voice.said.value(19), u"乙章第6句。"_s);
    QCOMPARE(voice.said.value(12), u"又一句。"_s);  // chapter 1's last sentence
    for (const reader::SpokenSentence &s : started) {
        // What is spoken is what is shown, and the stored offsets hold the same words.
        const core::ShownText shown = pages.Shown(s.chapter, 0, 0).shown;
        QCOMPARE(core::FromGbk(shown.text.sliced(s.shownStart, s.shownEnd - s.shownStart)), s.text);
        QCOMPARE(core::FromGbk(pages.Stored(s.chapter).sliced(s.storedStart, s.storedEnd - s.storedStart))
                     .remove(u'\n'),
                 s.text);
    }
}

void ReadAloudTest::start_atTheSentenceHoldingThePlace()
{
    DataFolder data;
    JoinedPages pages(Split(data, WrappedBook()));
    RecordingVoice voice;
    reader::ReadAloud aloud(voice, pages, {}, {});
    const qsizetype place = pages.Stored(2).indexOf(G("第3句"));  // inside "乙章第3句。"
    aloud.Start(2, place);
    QCOMPARE(voice.said, QStringList{u"乙章第3句。"_s});
    // The front matter is empty here: reading from it starts at chapter 1.
    aloud.Start(0, 0);
    QCOMPARE(voice.said.last(), u"第1章 甲"_s);
}

void ReadAloudTest::controls_pauseNextPreviousStop()
{
    DataFolder data;
    JoinedPages pages(Split(data, WrappedBook()));
    RecordingVoice voice;
    int ends = 0;
    reader::ReadAloud aloud(voice, pages, {}, [&](const QByteArray &message) {
        QVERIFY(message.isEmpty());
        ++ends;
    });
    aloud.Start(2, 0);
    aloud.Pause();
    QVERIFY(aloud.IsPaused());
    aloud.Resume();
    aloud.Next();
    aloud.Next();
    aloud.Previous();
    QCOMPARE(voice.said, (QStringList{u"第2章 乙"_s, u"乙章第1句。"_s, u"乙章第2句。"_s, u"乙章第1句。"_s}));
    QVERIFY(voice.calls.contains(u"pause"_s) && voice.calls.contains(u"resume"_s));
    aloud.StopAtChapterEnd(true);
    while (aloud.IsReading())
        voice.Finish();
    QCOMPARE(voice.said.last(), u"乙章第10句。"_s);  // the book's last sentence, then the end
    QCOMPARE(ends, 1);
    aloud.Stop();
    QCOMPARE(ends, 1);  // stopping what has ended tells nothing more
}

void ReadAloudTest::engineFailure_endsOnceWithItsReason()
{
    DataFolder data;
    JoinedPages pages(Split(data, WrappedBook()));
    RecordingVoice voice;
    QByteArrayList messages;
    reader::ReadAloud aloud(voice, pages, {}, [&](const QByteArray &message) { messages.append(message); });
    aloud.Start(1, 0);
    voice.Fail();
    QVERIFY(!aloud.IsReading());
    QCOMPARE(messages, QByteArrayList{G("坏了")});
    QCOMPARE(voice.said.size(), 1);
}

void ReadAloudTest::external_textNeverReachesAShell_data()
{
    QTest::addColumn<QString>("how");  // "argument": {text} in the command; "input": standard input
    QTest::newRow("as an argument") << u"argument"_s;
    QTest::newRow("on standard input") << u"input"_s;
}

// The sentence holds what a shell would run; the speech program is a script that writes what it
// was given to a file. Run without a shell, the words arrive as words and nothing runs.
void ReadAloudTest::external_textNeverReachesAShell()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString heard = dir.filePath(u"heard"_s);
    const QString script = dir.filePath(u"voice.sh"_s);
    WriteFile(script, how == u"argument"_s ? "#!/bin/sh\nprintf '%s' \"$1\" > \"$HEARD\"\n"
                                           : "#!/bin/sh\ncat > \"$HEARD\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    qputenv("HEARD", QFile::encodeName(heard));
    const QString sentence = u"他说：$(touch %1/x) `touch %1/y`; rm -f \"%1\" 'q'"_s.arg(dir.path());

    reader::ExternalSpeech voice(how == u"argument"_s ? script + u" {text}"_s : script);
    bool finished = false;
    voice.SetListener([&](reader::SpeechEngine::Event event, const QByteArray &) {
        finished = event == reader::SpeechEngine::Event::Finished;
    });
    voice.Say(sentence);
    QTRY_VERIFY(finished);
    QCOMPARE(QString::fromUtf8(core::ReadFileBytes(heard)).trimmed(), sentence);
    QVERIFY(!QFile::exists(dir.filePath(u"x"_s)));
    QVERIFY(!QFile::exists(dir.filePath(u"y"_s)));
}

void ReadAloudTest::external_missingProgramIsNamed()
{
    reader::ExternalSpeech voice(u"/no/such/voice --fast {text}"_s);
    QByteArray problem;
    voice.SetListener([&](reader::SpeechEngine::Event event, const QByteArray &message) {
        if (event == reader::SpeechEngine::Event::Failed)
            problem = message;
    });
    voice.Say(u"一句。"_s);
    QTRY_VERIFY(!problem.isEmpty());
    QVERIFY(problem.contains("/no/such/voice"));
}

void ReadAloudTest::qtVoice_withoutEngineSaysWhatToInstall()
{
    reader::QtSpeech voice(u"no-such-engine"_s);
    QCOMPARE(voice.Problem(), reader::QtSpeech::MissingVoiceMessage());
    QByteArray problem;
    voice.SetListener([&](reader::SpeechEngine::Event, const QByteArray &message) { problem = message; });
    voice.Say(u"一句。"_s);
    QVERIFY(problem.contains("speech-dispatcher"));
}

QTEST_GUILESS_MAIN(ReadAloudTest)
#include "readaloud_test.moc"
