#include "shell/dataroot.h"
#include "shell/endingsignals.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "shell/qtdialogs.h"
#include "shell/translations.h"

#include "core/bookfile.h"
#include "core/codepage.h"
#include "core/heappages.h"
#include "core/nativepath.h"
#include "reader/bookproblemmessage.h"
#include "reader/commandline.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

namespace {

// The book's path is taken as the bytes it was given in, so a file name that is not UTF-8
// still names its file; a relative one is made whole against the current folder.
QString BookPathOf(const QByteArray &argument)
{
    QString book = core::PathFromNative(argument);
    if (!book.isEmpty() && !book.startsWith(u'/'))
        book = core::PathFromNative(QFile::encodeName(QDir::currentPath())) + u'/' + book;
    return book;
}

// Before any window: a book that cannot be opened is named on standard error (the window says
// it again when there is one), and without a display the program ends with a reason instead
// of aborting. Returns the exit status, or -1 to go on.
int CheckBeforeWindow(const QString &book)
{
    if (!book.isEmpty()) {
        const core::BookFileProblem problem = core::CheckBookFile(book);
        if (problem != core::BookFileProblem::None) {
            const QString message = core::FromGbk(reader::BookProblemMessage(problem, book));
            std::fprintf(stderr, "moyexuan: %s\n", message.toLocal8Bit().constData());
            if (!reader::DisplayAvailable())
                return 2;
        }
    }
    if (!reader::DisplayAvailable()) {
        std::fputs(QStringLiteral("moyexuan: 没有可用的显示器（DISPLAY 与 WAYLAND_DISPLAY 均未设置），无法打开窗口。\n")
                       .toLocal8Bit().constData(), stderr);
        return 1;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    core::AdviseLargeHeapPages();
    QCoreApplication::setApplicationName(QStringLiteral("moyexuan"));
    const reader::CommandLine line = reader::ParseCommandLine(argc, argv);
    if (line.request != reader::CommandLineRequest::Read)
        return reader::AnswerOnConsole(line, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/');
    const QString book = BookPathOf(line.book);
    if (const int status = CheckBeforeWindow(book); status >= 0)
        return status;

    QApplication app(argc, argv);
    shell::InstallChineseTranslations(app);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    const QString dataRoot = shell::ChooseDataRoot(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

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
    // The window shows before the book opens, however long a book takes.
    window.Start(book, true);
    window.show();
    return QApplication::exec();
}
