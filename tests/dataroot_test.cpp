#include "core/paths.h"
#include "shell/dataroot.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class DataRootTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_besideTheProgramOrPerUser();
    void choose_readOnlyFolderWithDataIsKept();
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

// A "Txt Data" made read-only after years of use: the reader started empty in the per-user
// folder, and the record, places and marks seemed gone. One without a settings file holds
// nothing to lose, and the per-user folder is used as before.
void DataRootTest::choose_readOnlyFolderWithDataIsKept()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not refuse root: needs an ordinary user");
    QTemporaryDir scratch;
    const QString user = scratch.path() + QStringLiteral("/user");
    for (const bool withSettings : {true, false}) {
        const QString program = scratch.path() + (withSettings ? QStringLiteral("/used") : QStringLiteral("/new"));
        const QString data = program + QStringLiteral("/Txt Data/");
        QDir().mkpath(data);
        if (withSettings)
            QFile(core::SettingsFileOf(data)).open(QIODevice::WriteOnly);
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        QCOMPARE(shell::ChooseDataRoot(program, user), withSettings ? data : user + u'/');
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QTEST_GUILESS_MAIN(DataRootTest)
#include "dataroot_test.moc"
