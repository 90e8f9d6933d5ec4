#include "shell/dataroot.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class DataRootTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_besideTheProgramOrPerUser();
};

// The program's own folder wins when "Txt Data" can be made there; a folder where it cannot
// (a file stands at the name) and a system folder go to the per-user folder. The system folder
// case matters under root: /usr/bin is writable then, and nothing may be created in it.
void DataRootTest::choose_besideTheProgramOrPerUser()
{
    QTemporaryDir scratch;
    const QString program = scratch.path() + QStringLiteral("/bin");
    const QString user = scratch.path() + QStringLiteral("/user");
    QDir().mkpath(program);
    QCOMPARE(shell::ChooseDataRoot(program, user), program + QStringLiteral("/Txt Data/"));

    const QString blocked = scratch.path() + QStringLiteral("/blocked");
    QDir().mkpath(blocked);
    QFile(blocked + QStringLiteral("/Txt Data")).open(QIODevice::WriteOnly);
    QCOMPARE(shell::ChooseDataRoot(blocked, user), user + u'/');
    QVERIFY(QFileInfo(user).isDir());

    QCOMPARE(shell::ChooseDataRoot(QStringLiteral("/usr/bin"), user), user + u'/');
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/Txt Data")));
}

QTEST_GUILESS_MAIN(DataRootTest)
#include "dataroot_test.moc"
