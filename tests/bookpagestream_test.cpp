#include "testsupport.h"

#include "core/bookfile.h"
#include "core/bookpagestream.h"

#include <QTest>

using namespace testsupport;

// The pages of a book read straight through the book in blocks. A block of 4 bytes cuts most
// pages of the fixture, so every page is put together across blocks, some pages lie in one
// block, and a page of 0 bytes stands between two.
class BookPageStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesInOrder_areTheBytesBetweenTheirStarts_data();
    void pagesInOrder_areTheBytesBetweenTheirStarts();
    void bookNotAsSplit_givesNothing_data();
    void bookNotAsSplit_givesNothing();
    void pageAskedForAgain_givesNothingFromThenOn();

private:
    QTemporaryDir m_dir;
};

namespace {

QList<qint64> Sizes(std::initializer_list<qint64> sizes)
{
    return QList<qint64>(sizes);
}

} // namespace

void BookPageStreamTest::pagesInOrder_areTheBytesBetweenTheirStarts_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<qint64>("skipped");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qsizetype>("blockBytes");
    const QByteArray book = G("卷一\n第1章 甲\n乙丙丁戊\n第2章 己\n庚\n");
    const qint64 volume = G("卷一\n").size();
    const qint64 first = G("第1章 甲\n乙丙丁戊\n").size();
    const qint64 second = book.size() - volume - first;
    QTest::newRow("front matter a page, blocks of 4") << book << qint64(0) << Sizes({volume, first, second}) << qsizetype(4);
    QTest::newRow("front matter skipped, blocks of 4") << book << volume << Sizes({first, second}) << qsizetype(4);
    QTest::newRow("a page of nothing between two") << book << qint64(0) << Sizes({volume, 0, first, second}) << qsizetype(4);
    QTest::newRow("every page in the first block") << book << volume << Sizes({first, second}) << qsizetype(1 << 20);
    QTest::newRow("blocks of 1") << book << qint64(0) << Sizes({volume, first, second}) << qsizetype(1);
}

void BookPageStreamTest::pagesInOrder_areTheBytesBetweenTheirStarts()
{
    QFETCH(QByteArray, book);
    QFETCH(qint64, skipped);
    QFETCH(QList<qint64>, sizes);
    QFETCH(qsizetype, blockBytes);
    const QString path = m_dir.filePath(u"book.txt"_qs);
    WriteFile(path, book);
    core::BookPageStream stream(path, core::FileSignature(path), sizes, skipped, blockBytes);
    QVERIFY(stream.Usable());
    qint64 at = skipped;
    for (int page = 0; page < sizes.size(); ++page) {
        const std::optional<QByteArray> bytes = stream.Page(page);
        QVERIFY2(bytes, qPrintable(u"page %1"_qs.arg(page)));
        QCOMPARE(*bytes, book.mid(at, sizes[page]));
        at += sizes[page];
    }
}

void BookPageStreamTest::bookNotAsSplit_givesNothing_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<bool>("sameSignature");
    const QByteArray gbk = G("第1章 甲\n乙\n");
    // The book rewritten since its cache was made: its state is not the one recorded.
    QTest::newRow("another state of the file") << gbk << Sizes({gbk.size()}) << false;
    // The pages hold fewer bytes than the file (blanks before the first heading, or a text
    // ended by a zero byte): where the pages start in the file is not known.
    QTest::newRow("pages shorter than the file") << gbk << Sizes({gbk.size() - 2}) << true;
    // Its text is not its bytes.
    const QByteArray utf8 = QByteArray("第1章 甲\n乙\n");
    QTest::newRow("UTF-8") << utf8 << Sizes({utf8.size()}) << true;
}

void BookPageStreamTest::bookNotAsSplit_givesNothing()
{
    QFETCH(QByteArray, book);
    QFETCH(QList<qint64>, sizes);
    QFETCH(bool, sameSignature);
    const QString path = m_dir.filePath(u"other.txt"_qs);
    WriteFile(path, book);
    const QByteArray signature = sameSignature ? core::FileSignature(path) : QByteArray("1:2:3:4:5");
    core::BookPageStream stream(path, signature, sizes, 0, 4);
    QVERIFY(!stream.Usable());
    QVERIFY(!stream.Page(0));
}

void BookPageStreamTest::pageAskedForAgain_givesNothingFromThenOn()
{
    const QByteArray book = G("第1章 甲\n乙\n第2章 丙\n丁\n");
    const QString path = m_dir.filePath(u"again.txt"_qs);
    WriteFile(path, book);
    const qint64 first = G("第1章 甲\n乙\n").size();
    core::BookPageStream stream(path, core::FileSignature(path), {first, book.size() - first}, 0, 4);
    QCOMPARE(stream.Page(1).value_or("<none>"), book.mid(first));
    QVERIFY(!stream.Page(0));
    QVERIFY(!stream.Page(1));
}

QTEST_GUILESS_MAIN(BookPageStreamTest)
#include "bookpagestream_test.moc"
