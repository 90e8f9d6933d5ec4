#include "filesasread.h"

#include "chapternames.h"
#include "fileio.h"
#include "nativepath.h"

namespace core {

using namespace Qt::StringLiterals;
namespace {

// The front matter's name unless a chapter took it: written to a file of its own before the
// chapters' names are known, it can only be put there.
const QString FirstFrontMatterName = u"卷首.txt"_s;

// Books of fewer files are written by the reading's own thread alone.
constexpr qsizetype FilesBeforeHelper = 16;

// The bytes of files that may wait for the helper (and as many in buffers it keeps): a dozen
// chapters of a web novel keep it busy, and a block's worth each stood beside the headings of
// a book of many chapters at the reading's end.
constexpr qsizetype HelperBacklogBytes = 256 << 10;

} // namespace

FilesAsRead::FilesAsRead(const QString &bookDir, qsizetype blockBytes, bool merge, SplitProgress progress)
    : m_bookDir(bookDir), m_folder(bookDir), m_gatherBytes(blockBytes), m_merge(merge), m_progress(std::move(progress))
{
}

// The helper thread ends (and waits for its files) before the folder it writes into closes.
FilesAsRead::~FilesAsRead()
{
    m_background.reset();
}

bool FilesAsRead::Add(QByteArrayView lines, qsizetype base, const QList<FoundHeading> &found)
{
    if (m_stopped)
        return !m_stoppedByProgress;
    qsizetype at = 0;
    for (; m_seen < found.size(); ++m_seen) {
        const FoundHeading &heading = found[m_seen];
        if (m_merge && !m_taken.isEmpty() && RepeatsHeading(m_last, heading))
            continue;
        const qsizetype start = heading.start - base;
        if (start < at || start > lines.size()) {
            // Headings come in order, each in the lines it was found in; one that does not
            // ends the writing here, and the files are written again from the final choice.
            Stop();
            return true;
        }
        Take(lines.sliced(at, start - at));
        at = start;
        Close();
        if (m_progress && !m_progress(int(m_taken.size()), 0)) {
            m_stopped = true;
            m_stoppedByProgress = true;
            return false;
        }
        Open(heading, m_seen);
    }
    Take(lines.sliced(at));
    Keep();
    return true;
}

void FilesAsRead::Open(const FoundHeading &heading, qsizetype place)
{
    m_current = m_taken.size();
    m_taken.append(quint32(place));
    m_name = m_namer.Add(heading.title);
    m_nativeName = NativePath(m_name);
    m_wroteFrontMatterName = m_wroteFrontMatterName || m_name == FirstFrontMatterName;
    m_last = heading;
    m_open = true;
    if (m_taken.size() == FilesBeforeHelper)
        m_background = std::make_unique<BackgroundWriter>(m_folder, HelperBacklogBytes);
}

void FilesAsRead::Take(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_writer) {
        m_writer->Append(bytes);
    } else if (m_here.isEmpty() && m_gathered.isEmpty()) {
        m_here = bytes;
    } else {
        Keep();
        m_gathered += bytes;
        Keep();
    }
}

// The bytes given are about to go: what the file holds so far is copied, or, past a block,
// written to its file.
void FilesAsRead::Keep()
{
    if (!m_here.isEmpty()) {
        m_gathered += m_here;
        m_here = {};
    }
    if (!m_writer && m_gathered.size() > m_gatherBytes) {
        m_writer = std::make_unique<FileWriter>(m_bookDir + (m_current < 0 ? FirstFrontMatterName : m_name));
        m_writer->Append(m_gathered);
        m_gathered = QByteArray();
    }
}

void FilesAsRead::Close()
{
    if (!m_open)
        return;
    m_open = false;
    const QByteArrayView bytes = m_gathered.isEmpty() ? m_here : QByteArrayView(m_gathered);
    int why = 0;
    bool written = true;
    if (m_current < 0) {
        m_frontWriter = std::move(m_writer);
        m_front = bytes.toByteArray();
    } else if (m_writer) {
        written = m_writer->Commit(&why);
    } else if (m_background && m_background->Offer(m_nativeName, bytes, false)) {
    } else {
        written = m_folder.Write(m_nativeName, bytes, &why);
    }
    m_writer.reset();
    m_here = {};
    m_gathered.resize(0);
    if (!written)
        Failed(why);
}

void FilesAsRead::Failed(int why)
{
    if (!m_failed)
        m_error = why;
    m_failed = true;
}

bool FilesAsRead::Finish(int *error)
{
    Keep();
    Close();
    int why = 0;
    if (m_background && !m_background->Finish(&why))
        Failed(why);
    // Its thread and the buffers it kept go, and no more names are given: both are freed
    // before the names are made again for the index.
    m_background.reset();
    m_namer = ChapterNamer();
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

void FilesAsRead::Stop()
{
    m_stopped = true;
    m_open = false;
    m_writer.reset();
    m_here = {};
    m_gathered = QByteArray();
    if (m_background)
        m_background->Finish(nullptr);
}

bool FilesAsRead::Matches(const QList<FoundHeading> &headings, const QList<FoundHeading> &found,
                          bool hasFrontMatter) const
{
    if (m_stopped || headings.size() != m_taken.size())
        return false;
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const FoundHeading &taken = found[m_taken[k]];
        if (headings[k].start != taken.start || headings[k].titleEnd != taken.titleEnd)
            return false;
    }
    return !(m_frontWriter && hasFrontMatter && m_wroteFrontMatterName);
}

bool FilesAsRead::WriteFrontMatter(const QString &name, int *error)
{
    if (m_frontWriter)
        return m_frontWriter->Commit(error);
    return m_folder.Write(NativePath(name), m_front, error);
}

QList<QByteArray> FilesAsRead::TitlesBegun(const QList<FoundHeading> &found) const
{
    QList<QByteArray> titles;
    titles.reserve(m_taken.size());
    for (const quint32 place : m_taken)
        titles.append(found[place].title);
    return titles;
}

void FilesAsRead::Remove(const QList<FoundHeading> &found)
{
    const ChapterFiles names = ChapterFileNames(TitlesBegun(found));
    for (qsizetype k = 0; k < names.size(); ++k)
        RemoveFile(m_bookDir + names[k]);
    m_frontWriter.reset();
    m_front = QByteArray();
}

} // namespace core
