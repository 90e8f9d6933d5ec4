#include "core/booksplitter.h"
#include "core/largepagespause.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <optional>

#include <sys/prctl.h>

using namespace testsupport;

namespace {

// Whether the process is kept from taking memory in large pages now; none where the system
// has no such switch.
std::optional<bool> LargePagesOff()
{
    const int off = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (off < 0)
        return std::nullopt;
    return off == 1;
}

} // namespace

class LargePagesPauseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pause_restoresWhatItFound();
    void splitBook_runsInSmallPages();
};

void LargePagesPauseTest::init()
{
    if (LargePagesOff() != std::optional<bool>(false))
        QSKIP("the system has no switch for large pages, or this process was started with them off");
}

void LargePagesPauseTest::pause_restoresWhatItFound()
{
    {
        const core::LargePagesPause outer;
        QCOMPARE(LargePagesOff(), std::optional<bool>(true));
        {
            const core::LargePagesPause inner;
            QCOMPARE(LargePagesOff(), std::optional<bool>(true));
        }
        // The inner pause found them off and leaves them so for the outer one.
        QCOMPARE(LargePagesOff(), std::optional<bool>(true));
    }
    QCOMPARE(LargePagesOff(), std::optional<bool>(false));

    // Switched off by someone else, they stay off after a pause.
    QCOMPARE(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    {
        const core::LargePagesPause pause;
    }
    const std::optional<bool> after = LargePagesOff();
    ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    QCOMPARE(after, std::optional<bool>(true));
}

void LargePagesPauseTest::splitBook_runsInSmallPages()
{
    const DataFolder data;
    const QString book = data.Book(QStringLiteral("书.txt"), MadeBook({.chapters = 3}));
    QList<std::optional<bool>> seen;
    const core::SplitResult result = core::SplitBook(book, data.Root(), {.progress = [&seen](int, int) {
                                                                             seen.append(LargePagesOff());
                                                                             return true;
                                                                         }});
    QCOMPARE(result.outcome, core::SplitOutcome::Done);
    QVERIFY(!seen.isEmpty());
    QVERIFY(std::all_of(seen.cbegin(), seen.cend(), [](const std::optional<bool> &off) { return off == true; }));
    QCOMPARE(LargePagesOff(), std::optional<bool>(false));
}

QTEST_GUILESS_MAIN(LargePagesPauseTest)
#include "largepagespause_test.moc"
