#include "core/booksplitter.h"
#include "core/largepagespause.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <optional>

#include <sys/prctl.h>

using namespace testsupport;

namespace {

// The process's large-page setting: 0 on, 1 off, 3 off but for memory that asks for them;
// none where the system cannot tell.
std::optional<int> LargePagesSetting()
{
    const int setting = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (setting < 0)
        return std::nullopt;
    return setting;
}

bool SetLargePages(int setting)
{
    return ::prctl(PR_SET_THP_DISABLE, setting == 0 ? 0 : 1, setting & 2, 0, 0) == 0;
}

} // namespace

class LargePagesPauseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pause_restoresWhatItFound();
    void splitBook_runsInSmallPages();

private:
    int m_found = 0;
};

void LargePagesPauseTest::init()
{
    const std::optional<int> found = LargePagesSetting();
    if (!found || *found == 1)
        QSKIP("the system has no switch for large pages, or this process was started with them off");
    m_found = *found;
    if (!SetLargePages(1))
        QSKIP("the system refuses to switch large pages off");
    QVERIFY(SetLargePages(m_found));
}

void LargePagesPauseTest::cleanup()
{
    SetLargePages(m_found);
}

void LargePagesPauseTest::pause_restoresWhatItFound()
{
    {
        const core::LargePagesPause outer;
        QCOMPARE(LargePagesSetting(), std::optional<int>(1));
        {
            const core::LargePagesPause inner;
            QCOMPARE(LargePagesSetting(), std::optional<int>(1));
        }
        // The inner pause found them off and leaves them so for the outer one.
        QCOMPARE(LargePagesSetting(), std::optional<int>(1));
    }
    QCOMPARE(LargePagesSetting(), std::optional<int>(m_found));

    // Switched off by someone else, they stay off after a pause.
    QVERIFY(SetLargePages(1));
    {
        const core::LargePagesPause pause;
    }
    QCOMPARE(LargePagesSetting(), std::optional<int>(1));

    // Off but for memory that asks (where the system knows that setting): paused all the
    // same, since the heap asks, and given back as it was.
    if (SetLargePages(3) && LargePagesSetting() == 3) {
        {
            const core::LargePagesPause pause;
            QCOMPARE(LargePagesSetting(), std::optional<int>(1));
        }
        QCOMPARE(LargePagesSetting(), std::optional<int>(3));
    }
}

void LargePagesPauseTest::splitBook_runsInSmallPages()
{
    const DataFolder data;
    const QString book = data.Book(QStringLiteral("书.txt"), MadeBook({.chapters = 3}));
    QList<std::optional<int>> seen;
    const core::SplitResult result = core::SplitBook(book, data.Root(), {.progress = [&seen](int, int) {
                                                                             seen.append(LargePagesSetting());
                                                                             return true;
                                                                         }});
    QCOMPARE(result.outcome, core::SplitOutcome::Done);
    QVERIFY(!seen.isEmpty());
    QVERIFY(std::all_of(seen.cbegin(), seen.cend(), [](const std::optional<int> &setting) { return setting == 1; }));
    QCOMPARE(LargePagesSetting(), std::optional<int>(m_found));
}

QTEST_GUILESS_MAIN(LargePagesPauseTest)
#include "largepagespause_test.moc"
