#include "shell/dataroot.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "shell/qtdialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("moyexuan"));
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    const QString dataRoot = shell::ChooseDataRoot(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QStringList arguments = QCoreApplication::arguments();
    const QString book = arguments.size() > 1 ? QFileInfo(arguments.at(1)).absoluteFilePath() : QString();

    shell::QtDialogs dialogs;
    shell::FileDropTarget dropTarget;
    shell::MainWindow window(dataRoot, dialogs, dropTarget);
    dialogs.SetOwner(&window);
    window.Start(book);
    window.show();
    return QApplication::exec();
}
