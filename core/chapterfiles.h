#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iterator>

namespace core {

// The file names of a book's chapters, in order, held as one text and where each name ends:
// a book of a million chapters keeps them in a few tens of megabytes instead of a string each.
//
// A name is given back as a view into the list (valid while the list stands unchanged) or as
// a string of its own. Names are appended in order; the last one may be replaced.
class ChapterFiles
{
public:
    ChapterFiles() = default;
    ChapterFiles(std::initializer_list<QString> names);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }

    // The k-th name (0-based); k must be in range.
    QStringView View(qsizetype k) const;
    QString operator[](qsizetype k) const { return View(k).toString(); }
    // The k-th name, or an empty string when there is none.
    QString value(qsizetype k) const { return k >= 0 && k < size() ? operator[](k) : QString(); }

    void Reserve(qsizetype names, qsizetype characters);
    void Append(QStringView name);
    // Replaces the last name appended.
    void ReplaceLast(QStringView name);

    QStringList ToList() const;

    friend bool operator==(const ChapterFiles &a, const ChapterFiles &b)
    {
        return a.m_ends == b.m_ends && a.m_text == b.m_text;
    }

    // Walks the names as strings of their own.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QString;

        const_iterator(const ChapterFiles *files, qsizetype k) : m_files(files), m_k(k) {}
        QString operator*() const { return (*m_files)[m_k]; }
        const_iterator &operator++()
        {
            ++m_k;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_k == other.m_k; }

    private:
        const ChapterFiles *m_files;
        qsizetype m_k;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QString m_text;
    QList<qsizetype> m_ends;
};

} // namespace core
