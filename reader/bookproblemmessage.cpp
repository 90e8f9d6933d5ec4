/*
 * Picks fixed wording by problem and joins it, as GBK bytes, with the path and sometimes a second
 * line.
 */
#include "bookproblemmessage.h"

#include "core/codepage.h"
#include "core/nativepath.h"

namespace reader {

using core::Gbk;

QByteArray BookProblemMessage(core::BookFileProblem problem, const QString &path)
{
    const QByteArray shown = core::NameAsGbk(path);
    switch (problem) {
    case core::BookFileProblem::Missing:
        return Gbk(u"找不到这本书：") + shown + Gbk(u"\n文件可能已被移动、改名或删除。");
    case core::BookFileProblem::Directory:
        return Gbk(u"这是一个文件夹，不是书：") + shown + Gbk(u"\n请选择文件夹里的 .txt 文件。");
    case core::BookFileProblem::NotAFile:
        return Gbk(u"这不是普通文件（可能是管道或设备），不能作为书打开：") + shown;
    // The second line promises that existing chapter caches stay as they are, which holds only
    // while callers leave them alone on this problem.
    case core::BookFileProblem::Unreadable:
        return Gbk(u"无法读取这本书（没有读取权限）：") + shown + Gbk(u"\n已有的章节缓存保持不变。");
    case core::BookFileProblem::Empty:
        return Gbk(u"这本书是空的，没有可读的文字：") + shown;
    case core::BookFileProblem::NotText:
        return Gbk(u"这不是文本文件（可能是程序、图片或压缩包），不能作为书打开：") + shown;
    // Without a default label, compilers can warn when a new problem has no message.
    case core::BookFileProblem::None:
        break;
    }
    return {};
}

} // namespace reader
