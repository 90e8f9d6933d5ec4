/*
 * Checks how a command line is turned into a request, a book name and an option, and what the help
 * and version texts must contain. Qt Test fills a table from the _data slot, then runs the slot of
 * the same name once for each row. That slot builds an argument array from the row, parses it and
 * compares the three results.
 */
#include "reader/commandline.h"

#include <QTest>

#include <vector>

using reader::CommandLineRequest;

class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_answersEachRequest_data();
    void parse_answersEachRequest();
    void help_namesTheUserDataFolder();
};

void CommandLineTest::parse_answersEachRequest_data()
{
    // QFETCH looks columns up by name and type, so a change here must be made there too; each row
    // gives its values in this order.
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QByteArray>("option");

    const auto read = int(CommandLineRequest::Read);
    QTest::newRow("nothing") << QByteArrayList{} << read << QByteArray() << QByteArray();
    QTest::newRow("a book") << QByteArrayList{"a.txt"} << read << QByteArray("a.txt") << QByteArray();
    // A file manager passes one path; only the first is the book.
    QTest::newRow("two books") << QByteArrayList{"a.txt", "b.txt"} << read << QByteArray("a.txt") << QByteArray();
    // A lone "-" is a name, not an option.
    QTest::newRow("dash") << QByteArrayList{"-"} << read << QByteArray("-") << QByteArray();
    // Bytes that are not UTF-8 (a GBK name) come through as they are.
    QTest::newRow("gbk name") << QByteArrayList{"\xb3\xa4.txt"} << read << QByteArray("\xb3\xa4.txt") << QByteArray();
    QTest::newRow("--help") << QByteArrayList{"--help"} << int(CommandLineRequest::Help) << QByteArray() << QByteArray();
    // The option wins over the book before it: the book is expected empty, not "a.txt".
    QTest::newRow("-h after a book") << QByteArrayList{"a.txt", "-h"} << int(CommandLineRequest::Help) << QByteArray()
                                     << QByteArray();
    QTest::newRow("--version") << QByteArrayList{"--version"} << int(CommandLineRequest::Version) << QByteArray()
                               << QByteArray();
    QTest::newRow("-v") << QByteArrayList{"-v"} << int(CommandLineRequest::Version) << QByteArray() << QByteArray();
    QTest::newRow("unknown") << QByteArrayList{"--fast"} << int(CommandLineRequest::UnknownOption) << QByteArray()
                             << QByteArray("--fast");
    // After "--" a book may start with a dash, and an option word is a name.
    QTest::newRow("after --") << QByteArrayList{"--", "--help"} << read << QByteArray("--help") << QByteArray();
}

void CommandLineTest::parse_answersEachRequest()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, request);
    QFETCH(QByteArray, book);
    QFETCH(QByteArray, option);

    // The program's name takes argv[0], so a row with "a.txt" alone is parsed with a count of 2.
    std::vector<const char *> argv{"moyexuan"};
    // The pointers borrow the bytes held by arguments, which must outlive the parsing. No null
    // pointer ends the array: only the count bounds it.
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    const reader::CommandLine line = reader::ParseCommandLine(int(argv.size()), argv.data());
    QCOMPARE(int(line.request), request);
    QCOMPARE(line.book, book);
    QCOMPARE(line.option, option);
}

void CommandLineTest::help_namesTheUserDataFolder()
{
    const QString help = reader::HelpText(QStringLiteral("/home/u/.local/share/moyexuan/"));
    QVERIFY(help.contains(QStringLiteral("Txt Data/")));
    QVERIFY(help.contains(QStringLiteral("/home/u/.local/share/moyexuan/")));
    // Only the start is compared, so the version number can change freely.
    QVERIFY(reader::VersionText().startsWith(QStringLiteral("墨页轩 (moyexuan) ")));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
