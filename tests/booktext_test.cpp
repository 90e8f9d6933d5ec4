#include "core/booksplitter.h"
#include "core/booktext.h"
#include "testsupport.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// A small book in traditional characters, which GBK and Big5 both hold, with one character
// outside the BMP that only GB18030 and the Unicode forms hold.
// 上 and 尊 (U+4E0A, U+5C0A) hold a line feed byte in UTF-16: more of them than line ends
// must not hide a book without a mark from the judgement that it is UTF-16.
QString SmallBook(bool withEmoji)
{
    const QString passage = S("話說天下大勢，分久必合，合久必分。周末七國分爭，並入於秦。及秦滅之後，楚、漢分爭，又並入於漢。"
                              "漢朝自高祖斬白蛇而起義，一統天下，後來光武中興，傳至獻帝，遂分為三國。天上地上，上尊上下。");
    QString book = S("三國演義\r\n");
    for (int k = 1; k <= 3; ++k) {
        book += S("第") + QString::number(k) + S("章 桃園結義") + (withEmoji && k == 2 ? S("😀") : QString()) + S("\r\n");
        for (int p = 0; p < 6; ++p)
            book += S("　　") + passage + S("\r\n");
    }
    return book;
}

QByteArray Encoded(const QString &text, const char *encoding, const QByteArray &bom = {})
{
    QStringEncoder encoder(encoding);
    return bom + QByteArray(encoder.encode(text));
}

} // namespace

class BookTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitBook_sameChaptersFromEveryEncoding_data();
    void splitBook_sameChaptersFromEveryEncoding();
    void detectBookEncoding_tellsGbkFromBig5_data();
    void detectBookEncoding_tellsGbkFromBig5();
    void decodeBookText_keepsGbkBytes_data();
    void decodeBookText_keepsGbkBytes();
    void decodeBookText_almostUtf8IsUtf8_data();
    void decodeBookText_almostUtf8IsUtf8();
    void decodeBookText_characterCutInsidePieceIsWhole_data();
    void decodeBookText_characterCutInsidePieceIsWhole();
    void decodeBookText_brokenSequenceCutByAnEdgeLosesNothing_data();
    void decodeBookText_brokenSequenceCutByAnEdgeLosesNothing();
    void isStrictUtf8_data();
    void isStrictUtf8();
    void fromGbk_decodesAsGb18030_data();
    void fromGbk_decodesAsGb18030();
    void toGbk_encodesAsGb18030_data();
    void toGbk_encodesAsGb18030();
    void toGbk_encodesEveryCharacterAsGb18030();
};

void BookTextTest::splitBook_sameChaptersFromEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("withEmoji");
    QTest::addColumn<int>("encoding");
    const QString plain = SmallBook(false);
    const QString emoji = SmallBook(true);
    QTest::newRow("GBK") << Encoded(plain, "GBK") << false << int(core::BookEncoding::Gbk);
    QTest::newRow("GB18030 beyond GBK") << Encoded(emoji, "GB18030") << true << int(core::BookEncoding::Gbk);
    QTest::newRow("UTF-8") << Encoded(emoji, "UTF-8") << true << int(core::BookEncoding::Utf8);
    QTest::newRow("UTF-8 with BOM") << Encoded(emoji, "UTF-8", "\xEF\xBB\xBF") << true << int(core::BookEncoding::Utf8);
    QTest::newRow("UTF-16 LE") << Encoded(emoji, "UTF-16LE", "\xFF\xFE") << true << int(core::BookEncoding::Utf16LittleEndian);
    QTest::newRow("UTF-16 BE") << Encoded(emoji, "UTF-16BE", "\xFE\xFF") << true << int(core::BookEncoding::Utf16BigEndian);
    QTest::newRow("Big5") << Encoded(plain, "Big5") << false << int(core::BookEncoding::Big5);
    // Without a mark UTF-16 is told by the zero byte beside every line end; such a book was
    // refused as no text.
    QTest::newRow("UTF-16 LE without mark") << Encoded(emoji, "UTF-16LE") << true << int(core::BookEncoding::Utf16LittleEndian);
    QTest::newRow("UTF-16 BE without mark") << Encoded(emoji, "UTF-16BE") << true << int(core::BookEncoding::Utf16BigEndian);
}

void BookTextTest::splitBook_sameChaptersFromEveryEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, withEmoji);
    QFETCH(int, encoding);
    QCOMPARE(int(core::DecodeBookText(file).encoding), encoding);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.txt"_qs);
    WriteFile(path, file);
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(path, dir.filePath(u"data"_qs), titles);

    // What the same book saved in GB18030 gives.
    QTemporaryDir reference;
    const QString gbkPath = reference.filePath(u"book.txt"_qs);
    WriteFile(gbkPath, core::ToGbk(SmallBook(withEmoji)));
    QList<QByteArray> gbkTitles;
    const core::SplitResult expected = SplitInto(gbkPath, reference.filePath(u"data"_qs), gbkTitles);

    QCOMPARE(result.chapterCount, 3);
    QCOMPARE(titles, gbkTitles);
    QCOMPARE(titles[1], core::ToGbk(S("第2章 桃園結義") + (withEmoji ? S("😀") : QString())));
    for (qsizetype k = 0; k < 3; ++k)
        QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[k]), ReadFile(expected.bookDir + expected.chapterFiles[k]));
}

void BookTextTest::detectBookEncoding_tellsGbkFromBig5_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("encoding");
    // Traditional characters, which both hold: the punctuation tells them apart.
    const QString passage = S("話說天下大勢，分久必合，合久必分。周末七國分爭，並入於秦。");
    QTest::newRow("GBK") << Encoded(passage, "GBK") << int(core::BookEncoding::Gbk);
    QTest::newRow("Big5") << Encoded(passage, "Big5") << int(core::BookEncoding::Big5);
    // ㄛ, ㄩ and ㄐ are GBK's "，", "：" and "！" read as Big5: Big5's own marks beside them
    // still say Big5.
    QTest::newRow("Big5 with Bopomofo") << Encoded(passage + S("ㄛㄛㄩㄐ"), "Big5") << int(core::BookEncoding::Big5);
    // A GB18030 four-byte character (its second and fourth bytes digits) is no mark of either.
    QTest::newRow("GBK beyond GBK") << Encoded(S("😀") + passage, "GB18030") << int(core::BookEncoding::Gbk);
    // Big5 text without its full-width punctuation, holding what GBK's "“", "”" and "，" are
    // in Big5: a line of ※, § headings, ㄛ in chat. Each is still Big5.
    const QString body = S("話說天下大勢分久必合合久必分周末七國分爭並入於秦秦滅之後楚漢分爭又並入於漢"
                           "漢朝自高祖斬白蛇而起義一統天下後來光武中興傳至獻帝遂分為三國");
    QTest::newRow("Big5 with a line of ※")
        << Encoded(S("※※※※※※※※\n第一章 桃園結義\n第二章 怒鞭督郵\n第三章 議溫明董卓叱丁原\n") + body + S("\n"), "Big5")
        << int(core::BookEncoding::Big5);
    QTest::newRow("Big5 chat with ㄛ") << Encoded(S("好ㄛ, 我知道ㄛ. 真的ㄛ!\n") + body, "Big5") << int(core::BookEncoding::Big5);
    QTest::newRow("Big5 with § headings") << Encoded(S("§1 ") + body + S("\n§2 ") + body + S("\n§3 ") + body, "Big5")
                                         << int(core::BookEncoding::Big5);
}

void BookTextTest::detectBookEncoding_tellsGbkFromBig5()
{
    QFETCH(QByteArray, head);
    QFETCH(int, encoding);
    QCOMPARE(int(core::DetectBookEncoding(head, true)), encoding);
}

void BookTextTest::decodeBookText_keepsGbkBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    // Valid UTF-8 pairs ("é" as C3 A9) inside GBK text, and bytes that form no GBK character.
    QTest::newRow("GBK with a few valid UTF-8 bytes") << G("第一章 开始\r\n") + "caf\xC3\xA9 " + G("正文");
    QTest::newRow("invalid GBK bytes") << QByteArray("\x81 \x80\xFF") + G("第一章 开始");
    QTest::newRow("plain ASCII") << QByteArray("chapter one\n");
    QTest::newRow("simplified prose") << G("话说天下大势，分久必合，合久必分。周末七国分争，并入于秦。").repeated(20);
}

void BookTextTest::decodeBookText_keepsGbkBytes()
{
    QFETCH(QByteArray, file);
    const core::BookText text = core::DecodeBookText(file);
    QCOMPARE(int(text.encoding), int(core::BookEncoding::Gbk));
    QCOMPARE(text.text, file);
}

void BookTextTest::decodeBookText_almostUtf8IsUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    // A download cut inside its last character, and a book with one stray byte, were read as
    // GBK: mojibake and no chapters. What cannot be read becomes U+FFFD.
    const QString book = SmallBook(true);
    const QByteArray utf8 = book.toUtf8();
    QTest::newRow("cut inside the last character") << utf8 + QByteArray("\xE4\xB8") << book + QChar(0xFFFD);
    const qsizetype middle = utf8.indexOf(S("三國").toUtf8(), 10);
    QByteArray stray = utf8;
    stray.insert(middle, '\xFF');
    QString strayText = book;
    strayText.insert(book.indexOf(S("三國"), 4), QChar(0xFFFD));
    QTest::newRow("one stray byte") << stray << strayText;
}

void BookTextTest::decodeBookText_almostUtf8IsUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    const core::BookText decoded = core::DecodeBookText(file);
    QCOMPARE(int(decoded.encoding), int(core::BookEncoding::Utf8));
    QVERIFY(decoded.damaged);
    QCOMPARE(decoded.text, core::ToGbk(text));

    // The split says so too, and still finds the chapters.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.txt"_qs);
    WriteFile(path, file);
    const core::SplitResult result = core::SplitBook(path, dir.filePath(u"data"_qs));
    QCOMPARE(result.chapterCount, 3);
    QCOMPARE(int(result.encoding), int(core::BookEncoding::Utf8));
    QVERIFY(result.damaged);
}

void BookTextTest::decodeBookText_characterCutInsidePieceIsWhole_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("bookEncoding");
    QTest::newRow("UTF-8") << S("UTF-8") << int(core::BookEncoding::Utf8);
    QTest::newRow("UTF-16 LE") << S("UTF-16LE") << int(core::BookEncoding::Utf16LittleEndian);
    QTest::newRow("UTF-16 BE") << S("UTF-16BE") << int(core::BookEncoding::Utf16BigEndian);
}

void BookTextTest::decodeBookText_characterCutInsidePieceIsWhole()
{
    // A piece of the file is converted in slices of 64 KB. "甲😀" repeats every 7 bytes in
    // UTF-8 and every 6 in UTF-16, and "x" moves it on by one character: among the shifts
    // each byte of a character (each half of a surrogate pair) stands at the slice's edge.
    QFETCH(QString, encoding);
    QFETCH(int, bookEncoding);
    QString pattern;
    for (int k = 0; k < 12000; ++k)
        pattern += S("甲😀");
    for (int shift = 0; shift < 7; ++shift) {
        const QString text = QString(shift, u'x') + pattern;
        const core::BookText decoded = core::DecodeBookText(Encoded(text, qPrintable(encoding)), core::BookEncoding(bookEncoding));
        QVERIFY2(!decoded.damaged, qPrintable(QString::number(shift)));
        QVERIFY2(decoded.text == core::ToGbk(text), qPrintable(QString::number(shift)));
    }
}

void BookTextTest::decodeBookText_brokenSequenceCutByAnEdgeLosesNothing_data()
{
    QTest::addColumn<qsizetype>("edge");
    QTest::addColumn<QByteArray>("broken");
    // A piece of 1 MB is converted in slices of 64 KB. Each broken sequence is put so that
    // every one of its bytes stands right before either edge once; what follows it is a line
    // end, or a character that starts where the sequence should have gone on.
    for (const qsizetype edge : {qsizetype(64) << 10, qsizetype(1) << 20}) {
        const QByteArray at = QByteArray::number(edge >> 10) + " KB, ";
        QTest::newRow((at + "three-byte lead, then a line end").constData()) << edge << QByteArray("\xE4\n");
        QTest::newRow((at + "three-byte lead and one more, then 中").constData()) << edge << QByteArray("\xE4\xB8" "\xE4\xB8\xAD");
        QTest::newRow((at + "four-byte lead and two more, then a line end").constData()) << edge << QByteArray("\xF0\x9F\x98\n");
    }
}

void BookTextTest::decodeBookText_brokenSequenceCutByAnEdgeLosesNothing()
{
    QFETCH(qsizetype, edge);
    QFETCH(QByteArray, broken);
    for (qsizetype before = 1; before <= 3; ++before) {
        const QByteArray file = QByteArray(edge - before, 'x') + broken + "\xE4\xB8\xAD\n";
        QStringDecoder whole(QStringConverter::Utf8);
        const QString text = whole.decode(file);
        const core::BookText decoded = core::DecodeBookText(file, core::BookEncoding::Utf8);
        QVERIFY(decoded.damaged);
        QVERIFY2(decoded.text == core::ToGbk(text), qPrintable(QString::number(before)));
    }
}

void BookTextTest::isStrictUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("chinese") << S("第一章").toUtf8() << true;
    QTest::newRow("four bytes") << S("😀").toUtf8() << true;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("cut short") << QByteArray("\xE7\xAC") << false;
    QTest::newRow("GBK") << G("第一章") << false;
}

void BookTextTest::isStrictUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(core::IsStrictUtf8(bytes), valid);
}

void BookTextTest::fromGbk_decodesAsGb18030_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto units = [](std::initializer_list<char16_t> codes) {
        QString text;
        for (const char16_t code : codes)
            text += QChar(code);
        return text;
    };
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("Chapter 1\r\n\t") << S("Chapter 1\r\n\t");
    QTest::newRow("two-byte") << G("第一章　甲乙") << S("第一章　甲乙");
    // 0x61 ("a") is a trail byte as well: after a lead it is part of the character.
    QTest::newRow("an ASCII byte as trail") << QByteArray("\x81" "a") << units({0x4E64});
    QTest::newRow("four-byte") << QByteArray("x\x81\x30\x81\x30") << units({u'x', 0x80});
    QTest::newRow("beyond the BMP") << core::ToGbk(S("甲😀乙")) << S("甲😀乙");
    QTest::newRow("lead before 0x7F") << QByteArray("\x81\x7F" "b") << units({0xFFFD, 0x7F, u'b'});
    QTest::newRow("0x80 and 0xFF") << QByteArray("a\x80" "b\xFF") << units({u'a', 0xFFFD, u'b', 0xFFFD});
    QTest::newRow("a lead at the end") << QByteArray("a\x81\x81\x81") << units({u'a', 0x4E96, 0xFFFD});
    QTest::newRow("four-byte cut short") << QByteArray("a\x81\x30\x81") << units({u'a', 0xFFFD});
    // Each alone, and one after another with nothing between, as the GB18030 decoder reads them.
    QByteArray every;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F)
                every += QByteArray{char(lead), char(trail)};
        }
    }
    QTest::newRow("every two-byte character") << every << QStringDecoder("GB18030").decode(every).operator QString();
}

void BookTextTest::fromGbk_decodesAsGb18030()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(core::FromGbk(bytes), text);
}

void BookTextTest::toGbk_encodesAsGb18030_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << S("Chapter 1\r\n\t");
    QTest::newRow("two-byte") << S("第一章　甲乙");
    // U+0080 is four bytes in GB18030: the first character past ASCII is no two-byte one.
    QTest::newRow("four-byte after two-byte") << S("甲") + QChar(0x80) + S("乙");
    QTest::newRow("beyond the BMP") << S("甲😀乙");
    QTest::newRow("a lone surrogate") << S("甲") + QChar(0xD800) + S("乙");
    // Every character the encoder gives two bytes for, in one text: looked up all the way (a
    // text with any other character goes to the encoder whole).
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    QString twoByte;
    for (char32_t unit = 0x80; unit < 0x10000; ++unit) {
        const QChar c{char16_t(unit)};
        if (!c.isSurrogate() && encoder.encode(QStringView(&c, 1)).operator QByteArray().size() == 2)
            twoByte += c;
    }
    QTest::newRow("every two-byte character") << twoByte;
}

void BookTextTest::toGbk_encodesEveryCharacterAsGb18030()
{
    // Each character of the basic plane alone, so that each is looked up (or not) by itself.
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    QStringList differing;
    for (char32_t unit = 1; unit < 0x10000; ++unit) {
        const QChar c{char16_t(unit)};
        if (!c.isSurrogate() && core::ToGbk(QStringView(&c, 1)) != encoder.encode(QStringView(&c, 1)).operator QByteArray())
            differing.append(QString::number(unit, 16));
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.mid(0, 10).join(u' ')));
}

void BookTextTest::toGbk_encodesAsGb18030()
{
    QFETCH(QString, text);
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    QCOMPARE(core::ToGbk(text), encoder.encode(text).operator QByteArray());
}

QTEST_GUILESS_MAIN(BookTextTest)
#include "booktext_test.moc"
