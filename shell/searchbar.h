#pragma once

#include <QFrame>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTreeView;

namespace reader {
class ReaderState;
}

namespace shell {

class SearchHitsModel;

// The search panel, beside the text view (the window gives it room: it covers no text): a
// field, the "正则" and "忽略大小写" boxes, the count of hits ("共 N 处，M 章", or "k/N，M 章"
// once a hit is shown; or why the expression cannot be run), and the hits under their
// chapters' titles, each the hit whole in 【】 with its line around it (SearchHitsModel). Typing starts
// a new search, which replaces a running one; the search runs on a thread of its own and hits
// fill in as they are found, between the window's events. An expression that runs out of work
// shows "表达式太复杂" instead of a count. Choosing a hit shows it; Esc in the panel closes it
// (and stops the search) at any time.
class SearchBar : public QFrame
{
    Q_OBJECT

public:
    SearchBar(reader::ReaderState &state, QWidget *parent);

    // Shows the panel with the field focused and its text selected.
    void Open();
    // Hides the panel and ends the search (another book was opened).
    void Close();
    // Hides the panel and keeps the search: F3 goes on stepping through its hits, and Open
    // shows them again with their count (Esc in the panel).
    void Hide();
    // Marks the hit the state shows (after F3 or Shift+F3) in the list and in the count.
    void FollowCurrentHit();

Q_SIGNALS:
    // The panel was shown or hidden: the window lays out its text anew.
    void shownOrHidden();

public:
    QLineEdit *field = nullptr;
    QCheckBox *regexBox = nullptr;
    QCheckBox *ignoreCaseBox = nullptr;
    QLabel *status = nullptr;
    QTreeView *results = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Restart();
    void Step();
    void ShowCount();
    void Choose(const QModelIndex &index);

    reader::ReaderState &m_state;
    SearchHitsModel *m_hits = nullptr;
    QTimer m_restart;
    QTimer m_step;
};

} // namespace shell
