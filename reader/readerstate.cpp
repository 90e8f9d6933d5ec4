#include "readerstate.h"

#include "settingkeys.h"

#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/numbertext.h"
#include "core/paths.h"

#include <utility>

namespace reader {

using core::Gbk;

ReaderState::ReaderState(ReaderView &view, QString dataRoot, QString settingsFile)
    : m_view(view), m_dataRoot(std::move(dataRoot)), m_settingsFile(std::move(settingsFile))
{
}

void ReaderState::OpenBook()
{
    if (m_splitting)
        return;
    const QString path = m_view.PathText();
    if (!core::FileExists(path))
        return;
    QList<QByteArray> titles;
    m_splitting = true;
    core::SplitResult split = core::SplitBook(path, m_dataRoot, titles, [this](int done, int total) {
        return m_view.ReportSplitProgress(done, total);
    });
    m_splitting = false;
    if (split.stopped)
        return;

    m_bookPath = path;
    m_bookName = std::move(split.bookName);
    m_bookDir = std::move(split.bookDir);
    m_titles = std::move(titles);
    m_chapterFiles = std::move(split.chapterFiles);
    m_chapterCount = split.chapterCount;

    m_view.ClearRows();
    for (int i = 1; i <= m_chapterCount; ++i) {
        const int row = m_view.AddRow(QByteArray::number(i));
        m_view.SetCellText(row, 1, m_titles[i - 1]);
    }
    m_view.SetCaption(Gbk(u"解析完成[") + m_bookName + ']');
    const QByteArray record = core::ReadIniText(m_settingsFile, Gbk(keys::ReadingRecord),
                                                core::IniSafeKey(m_bookName));
    m_currentChapter = core::IntFromText(record);
    ShowChapter(m_currentChapter);
    if (!split.cacheComplete)
        m_view.ShowMessage(CacheFailedMessage());
}

void ReaderState::ShowChapter(int n)
{
    if (n < 1 || n > m_chapterCount || n > m_titles.size())
        return;
    const QByteArray text = core::ReadFileBytes(m_bookDir + m_chapterFiles[n - 1]);
    m_view.SetChapterText(core::UpToZero(text).toByteArray());
    const int row = n - 1;
    m_view.SetCaption(m_bookName + '[' + m_view.CellText(row, 1) + ']');
    m_view.SelectRow(row);
}

void ReaderState::NextChapter()
{
    if (m_splitting || m_currentChapter >= m_chapterCount)
        return;
    ShowChapter(++m_currentChapter);
}

void ReaderState::PreviousChapter()
{
    if (m_splitting || m_currentChapter <= 1)
        return;
    ShowChapter(--m_currentChapter);
}

void ReaderState::JumpToRow()
{
    if (m_splitting)
        return;
    m_currentChapter = m_view.SelectedRow() + 1;
    ShowChapter(m_currentChapter);
}

void ReaderState::ReopenLastBook()
{
    const QByteArray last = core::ReadIniText(m_settingsFile, Gbk(keys::ReadingRecord), Gbk(keys::LastBook));
    m_view.SetPathText(core::FromGbk(last));
    OpenBook();
}

bool ReaderState::ConfirmClose()
{
    if (m_bookName.isEmpty() || m_currentChapter == 0)
        return true;
    switch (m_view.AskYesNoCancel(CloseQuestion(m_bookName))) {
    case ReaderView::Answer::No:
        return true;
    case ReaderView::Answer::Cancel:
        return false;
    case ReaderView::Answer::Yes:
        break;
    }
    const QByteArray section = Gbk(keys::ReadingRecord);
    const bool written = core::WriteIniValues(
        m_settingsFile, {{section, Gbk(keys::LastBook), core::ToGbk(m_bookPath)},
                         {section, core::IniSafeKey(m_bookName), core::DecimalText(m_currentChapter)}});
    if (!written)
        m_view.ShowMessage(RecordFailedMessage());
    return written;
}

QByteArray ReaderState::CloseQuestion(const QByteArray &bookName)
{
    return Gbk(u"是否保存[") + bookName + Gbk(u"]阅读记录？");
}

QByteArray ReaderState::CacheFailedMessage()
{
    return Gbk(u"章节缓存未能全部写入（磁盘已满或没有写入权限），部分章节会显示为空；腾出空间后再按“解 析”即可重新生成。");
}

QByteArray ReaderState::RecordFailedMessage()
{
    return Gbk(u"阅读记录无法写入配置文件，未保存。请检查磁盘空间和写入权限后再试，或选择“否”不保存直接关闭。");
}

} // namespace reader
