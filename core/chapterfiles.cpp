/*
 * Keeps all names joined in one text beside a list of end offsets, so a name's start is the end of
 * the one before it.
 */
#include "chapterfiles.h"

namespace core {

ChapterFiles::ChapterFiles(std::initializer_list<QString> names)
{
    for (const QString &name : names)
        Append(name);
}

QStringView ChapterFiles::View(qsizetype k) const
{
    // After "a.txt" and "bc.txt" the ends are 5 and 11, so name 1 is the 6 characters from 5.
    const qsizetype start = k == 0 ? 0 : m_ends[k - 1];
    return QStringView(m_text).sliced(start, m_ends[k] - start);
}

void ChapterFiles::Reserve(qsizetype names, qsizetype characters)
{
    m_ends.reserve(names);
    m_text.reserve(characters);
}

void ChapterFiles::Append(QStringView name)
{
    m_text.append(name);
    m_ends.append(m_text.size());
}

void ChapterFiles::ReplaceLast(QStringView name)
{
    // The list must hold a name already, since back() needs an entry.
    const qsizetype start = m_ends.size() > 1 ? m_ends[m_ends.size() - 2] : 0;
    m_text.truncate(start);
    m_text.append(name);
    m_ends.back() = m_text.size();
}

QStringList ChapterFiles::ToList() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype k = 0; k < size(); ++k)
        names.append(View(k).toString());
    return names;
}

} // namespace core
