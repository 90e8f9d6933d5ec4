#include "shell/dataroot.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "shell/qtdialogs.h"
#include "shell/translations.h"

#include <QApplication>
#include "core/nativepath.h"

#include <QDir>
#include <QStandardPaths>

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
    // The window shows before the book opens, however long a book takes.
    window.Start(book, true);
    window.show();
    return QApplication::exec();
}
