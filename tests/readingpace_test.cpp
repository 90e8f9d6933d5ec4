#include "reader/readingpace.h"

#include <QTest>

using reader::ReadingPace;

Q_DECLARE_METATYPE(std::optional<double>)

class ReadingPaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesPerMinute_fromSteadyReadingOnly_data();
    void bytesPerMinute_fromSteadyReadingOnly();
    void bytesPerMinute_earlierPaceUntilOwnIsKnown();
};

// A move: the time in seconds and the book's bytes above the top line then.
using Moves = QList<std::pair<int, int>>;

void ReadingPaceTest::bytesPerMinute_fromSteadyReadingOnly_data()
{
    QTest::addColumn<Moves>("moves");
    QTest::addColumn<int>("nowSeconds");
    QTest::addColumn<double>("pace");  // -1: not known yet
    // A screen of 1,000 bytes every 20 seconds is 3,000 bytes a minute.
    const Moves steady = {{0, 0}, {20, 1000}, {40, 2000}, {60, 3000}};
    QTest::newRow("steady paging") << steady << 60 << 3000.0;
    QTest::newRow("too little read to tell") << Moves{{0, 0}, {20, 1000}} << 20 << -1.0;
    // A jump through the list teaches nothing; reading goes on from where it lands.
    QTest::newRow("a jump in between") << Moves{{0, 0}, {20, 1000}, {25, 500000}, {45, 501000}, {65, 502000}} << 65 << 3000.0;
    // Going back, and the first move after a long pause, teach nothing either.
    QTest::newRow("a step back") << Moves{{0, 0}, {20, 1000}, {30, 200}, {50, 1200}, {70, 2200}} << 70 << 3000.0;
    QTest::newRow("after a pause") << Moves{{0, 0}, {20, 1000}, {40, 2000}, {600, 3000}, {620, 4000}, {640, 5000}} << 640 << 3000.0;
    // Only the last minutes count: the slow start has left the window.
    QTest::newRow("the pace changed") << Moves{{0, 0}, {60, 1000}, {120, 2000}, {400, 3000}, {410, 4000}, {420, 5000}, {430, 6000}} << 430 << 6000.0;
    QTest::newRow("all of it long ago") << steady << 60 + 6 * 60 << -1.0;
}

void ReadingPaceTest::bytesPerMinute_fromSteadyReadingOnly()
{
    QFETCH(Moves, moves);
    QFETCH(int, nowSeconds);
    QFETCH(double, pace);
    ReadingPace reading;
    for (const auto &[seconds, offset] : moves)
        reading.Moved(qint64(seconds) * 1000, offset);
    const std::optional<double> found = reading.BytesPerMinute(qint64(nowSeconds) * 1000);
    if (pace < 0) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(*found, pace);
    }
    reading.Reset();
    QVERIFY(!reading.BytesPerMinute(qint64(nowSeconds) * 1000));
}

void ReadingPaceTest::bytesPerMinute_earlierPaceUntilOwnIsKnown()
{
    ReadingPace reading;
    reading.SetEarlierPace(2000.0);
    QCOMPARE(reading.BytesPerMinute(0), std::optional<double>(2000.0));
    // Too little of this session to tell: the earlier pace still; then this session's own.
    reading.Moved(0, 0);
    reading.Moved(20000, 1000);
    QCOMPARE(reading.BytesPerMinute(20000), std::optional<double>(2000.0));
    reading.Moved(40000, 2000);
    QCOMPARE(reading.BytesPerMinute(40000), std::optional<double>(3000.0));
    // Another book starts without it; a pace of 0 is none.
    reading.Reset();
    QVERIFY(!reading.BytesPerMinute(40000));
    reading.SetEarlierPace(0.0);
    QVERIFY(!reading.BytesPerMinute(40000));
}

QTEST_GUILESS_MAIN(ReadingPaceTest)
#include "readingpace_test.moc"
