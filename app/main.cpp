#include "shell/dataroot.h"
#include "shell/endingsignals.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "shell/qtdialogs.h"
#include "shell/translations.h"

#include <QApplication>
#include "core/nativepath.h"

#include <QDir>
#include <QSessionManager>
#include <QStandardPaths>

#include <csignal>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("moyexuan"));
    shell::InstallChineseTranslations(app);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    const QString dataRoot = shell::ChooseDataRoot(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The book's path is taken as the bytes it was given in, so a file name that is not UTF-8
    // still names its file.
    QString book = argc > 1 ? core::PathFromNative(QByteArrayView(argv[1])) : QString();
    if (!book.isEmpty() && !book.startsWith(u'/'))
        book = core::PathFromNative(QFile::encodeName(QDir::currentPath())) + u'/' + book;

    shell::QtDialogs dialogs;
    shell::FileDropTarget dropTarget;
    shell::MainWindow window(dataRoot, dialogs, dropTarget);
    dialogs.SetOwner(&window);
    // An ending asked for from outside keeps the place read to and ends without a question.
    shell::EndingSignals endings({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&endings, &shell::EndingSignals::arrived, &window, [&window] {
        window.PrepareToEnd();
        // exit, not quit: quit closes the window first, which asks the close question.
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &shell::MainWindow::KeepPlaceNow);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, &shell::MainWindow::KeepPlaceNow);
    window.Start(book);
    window.show();
    return QApplication::exec();
}
