#include "core/bookreader.h"
#include "core/crlflines.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class CrLfLinesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void next_givesLinesWholeAcrossBlockEdges_data();
    void next_givesLinesWholeAcrossBlockEdges();
};

void CrLfLinesTest::next_givesLinesWholeAcrossBlockEdges_data()
{
    QTest::addColumn<qsizetype>("blockBytes");
    // Between them, blocks of 1, 2, 3 and 5 bytes cut every line, and a CR from its LF,
    // somewhere; one of 4096 holds the file whole.
    for (const qsizetype block : {1, 2, 3, 5, 4096})
        QTest::addRow("blocks of %lld", qlonglong(block)) << block;
}

void CrLfLinesTest::next_givesLinesWholeAcrossBlockEdges()
{
    QFETCH(qsizetype, blockBytes);
    // A line ending in a CR of its own ("B=\r"), an empty line, a GBK line, and bytes after
    // the last CR LF that are no line.
    const QByteArray text = "[Data]\r\nA=1\r\n\r\n" + G("章节_1=第一章 开端") + "\r\nB=\r\r\nC=3\r\ntail";
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.ini"));
    WriteFile(path, text);
    core::BookReader reader(path, blockBytes);
    core::CrLfLines lines(reader);
    QCOMPARE(lines.Next(), QByteArrayView("[Data]"));
    // Looking ahead, across as many blocks as it takes, gives nothing away.
    QVERIFY(lines.RestStartsWith("A=1\r\n\r\n"));
    QVERIFY(!lines.RestStartsWith("A=2"));
    QCOMPARE(lines.Next(), QByteArrayView("A=1"));
    QCOMPARE(lines.Next(), QByteArrayView(""));
    QVERIFY(lines.RestStartsWith(G("章节_1=")));
    QCOMPARE(lines.Next(), QByteArrayView(G("章节_1=第一章 开端")));
    QCOMPARE(lines.Next(), QByteArrayView("B=\r"));
    QVERIFY(!lines.AtEnd());
    QCOMPARE(lines.Next(), QByteArrayView("C=3"));
    QVERIFY(!lines.RestStartsWith("tail and more"));
    QCOMPARE(lines.Next(), std::nullopt);
}

QTEST_GUILESS_MAIN(CrLfLinesTest)
#include "crlflines_test.moc"
