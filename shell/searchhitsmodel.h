#pragma once

#include <QAbstractItemModel>
#include <QList>

namespace reader {
class ReaderState;
}

namespace shell {

// The search panel's rows over the hits the state holds: one row per chapter with hits (its
// title and count), and under it one row per hit, the hit whole in 【】 with a little of its
// line before and more after. The model keeps three numbers per chapter and nothing per hit;
// a row's text is made when the view asks for it, so tens of thousands of hits cost a few
// hundred bytes here and only the rows on screen are ever made.
//
// Hits must come in book order, a chapter's hits together (as the search gives them): Append
// takes the hits added to the state since the last call. Clear forgets them all.
class SearchHitsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit SearchHitsModel(const reader::ReaderState &state, QObject *parent = nullptr);

    void Clear();
    // Takes the state's hits from the first one not yet listed on.
    void Append();
    int ChapterCount() const { return int(m_chapters.size()); }
    // The state's index of the hit at a row, -1 for a chapter's row or no row.
    int HitAt(const QModelIndex &index) const;
    // The row of the state's hit k; invalid when it is not listed.
    QModelIndex IndexOfHit(int k) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Characters of the line kept before a hit; the rest of the row goes after it, so a narrow
    // panel cuts the context after the hit, never the hit.
    static constexpr int CharactersBefore = 10;

private:
    struct Chapter
    {
        int page = 0;
        int firstHit = 0;
        int hits = 0;
    };
    QString HitText(int k) const;

    const reader::ReaderState &m_state;
    QList<Chapter> m_chapters;
    int m_listed = 0;
};

} // namespace shell
