/*
 * Turns the program's arguments into one request and answers the requests that need no window.
 * ParseCommandLine fills a CommandLine; for Help, Version and UnknownOption, AnswerOnConsole
 * prints the text and gives the exit status, while Read carries the book's path onward. The
 * program's own texts are built as QString and converted to the locale's encoding when printed,
 * but the path and the unknown option stay the bytes they came in.
 */
#include "commandline.h"

#include "version.h"

#include <QLatin1StringView>

#include <cstdio>
#include <cstring>

namespace reader {

CommandLine ParseCommandLine(int argc, const char *const *argv)
{
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // A lone "-" has nothing after its dash, so it falls through and is taken as a path.
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
                continue;
            }
            // Returning here drops a book already read: "a.txt --help" gives Help with an empty
            // path.
            if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0)
                return {CommandLineRequest::Help, {}, {}};
            if (std::strcmp(argument, "-v") == 0 || std::strcmp(argument, "--version") == 0)
                return {CommandLineRequest::Version, {}, {}};
            return {CommandLineRequest::UnknownOption, {}, QByteArray(argument)};
        }
        // The first path stays, but the loop runs on because an option after it still counts. An
        // empty argument leaves book empty, so the next path is taken instead.
        if (line.book.isEmpty())
            line.book = QByteArray(argument);
    }
    return line;
}

QString HelpText(const QString &userDataDirectory)
{
    // The text breaks off after "保存在" so that the directory appended below completes its last
    // sentence.
    return QStringLiteral(
               "用法：moyexuan [选项] [书.txt]\n"
               "\n"
               "墨页轩：按章节阅读 TXT 小说。给出一本书时打开它，否则打开上次读的书，\n"
               "回到上次读到的地方。\n"
               "\n"
               "选项：\n"
               "  -h, --help     显示这段说明\n"
               "  -v, --version  显示版本\n"
               "  --             其后的参数都是书的路径（书名以 - 开头时）\n"
               "\n"
               "常用按键：\n"
               "  Left / Right        上一章 / 下一章\n"
               "  PgDn, 空格 / PgUp   向后 / 向前翻页，读过章末接着下一章\n"
               "  Home / End          本章开头 / 结尾\n"
               "  Ctrl+F, F3          查找，下一处\n"
               "  Ctrl+G              转到章节\n"
               "  Ctrl+L              筛选章节\n"
               "  Ctrl+T              标题规则\n"
               "  F11                 窗口全屏\n"
               "  Esc                 关闭窗口（询问是否保存阅读记录）\n"
               "  右键                最近阅读、主题、合并断行、简繁转换、版式…\n"
               "\n"
               "数据（设置 Configure.ini、阅读记录和各书的章节缓存）保存在程序所在文件夹的\n"
               "“Txt Data/”里；那里不能写入时（例如安装在系统文件夹里），保存在\n")
           + userDataDirectory + u'\n';
}

QString VersionText()
{
    return QStringLiteral("墨页轩 (moyexuan) ") + QLatin1StringView(MOYEXUAN_VERSION) + u'\n';
}

int AnswerOnConsole(const CommandLine &line, const QString &userDataDirectory)
{
    switch (line.request) {
    case CommandLineRequest::Help:
        std::fputs(HelpText(userDataDirectory).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLineRequest::Version:
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLineRequest::UnknownOption:
        std::fprintf(stderr, "%s%s\n%s\n", QStringLiteral("moyexuan: 未知选项 ").toLocal8Bit().constData(),
                     line.option.constData(), QStringLiteral("用 moyexuan --help 查看用法。").toLocal8Bit().constData());
        return 2;
    case CommandLineRequest::Read:
        break;
    }
    return 0;
}

bool DisplayAvailable()
{
    // A variable that is set but empty counts as not set.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace reader
