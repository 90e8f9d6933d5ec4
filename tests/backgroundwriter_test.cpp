#include "core/backgroundwriter.h"
#include "core/cachefolder.h"
#include "testsupport.h"

#include <QTest>

#include <chrono>
#include <thread>

using namespace testsupport;
using namespace Qt::StringLiterals;

class BackgroundWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finish_writesFilesTooFewToWakeTheThread();
    void offer_refusedFilesAreLeftToTheCaller();
};

// The thread is woken for a few files at once; the last ones, fewer than that, wait for Finish
// to wake it. Without that the call never returns (the test's time limit ends it).
void BackgroundWriterTest::finish_writesFilesTooFewToWakeTheThread()
{
    QTemporaryDir dir;
    const core::CacheFolder folder(dir.path());
    core::BackgroundWriter writer(folder, 1 << 20);
    // Long enough for the thread to be waiting for a file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(writer.Offer("a.txt", "甲", false));
    QVERIFY(writer.Offer("b.txt", "乙", false));
    int error = -1;
    QVERIFY(writer.Finish(&error));
    QCOMPARE(ReadFile(dir.filePath(u"a.txt"_s)), QByteArray("甲"));
    QCOMPARE(ReadFile(dir.filePath(u"b.txt"_s)), QByteArray("乙"));
}

// With a limit smaller than two files, a file offered while another waits is refused: the
// caller writes it. Every file ends up written once, by one of the two.
void BackgroundWriterTest::offer_refusedFilesAreLeftToTheCaller()
{
    QTemporaryDir dir;
    const core::CacheFolder folder(dir.path());
    int taken = 0;
    int refused = 0;
    {
        core::BackgroundWriter writer(folder, 10);
        for (int k = 0; k < 200; ++k) {
            const QByteArray name = QByteArray::number(k) + ".txt";
            const QByteArray bytes = "file " + QByteArray::number(k).rightJustified(3, '0');
            if (writer.Offer(name, bytes, false)) {
                ++taken;
            } else {
                ++refused;
                QVERIFY(folder.Write(name, bytes));
            }
        }
        QVERIFY(writer.Finish(nullptr));
    }
    QVERIFY(taken > 0);
    QVERIFY(refused > 0);
    for (int k = 0; k < 200; ++k)
        QCOMPARE(ReadFile(dir.filePath(QString::number(k) + u".txt"_s)),
                 "file " + QByteArray::number(k).rightJustified(3, '0'));
}

QTEST_GUILESS_MAIN(BackgroundWriterTest)
#include "backgroundwriter_test.moc"
