#pragma once

#include <QFrame>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace reader {
class ReaderState;
}

namespace shell {

// The search panel, laid over the right side of the text view: a field, the "正则" and
// "忽略大小写" boxes, the count of hits (or why the expression cannot be run), and the hits
// under their chapters' titles, each with a line of context and the hit in 【】. Typing starts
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
    // Hides the panel and ends the search.
    void Close();

    QLineEdit *field = nullptr;
    QCheckBox *regexBox = nullptr;
    QCheckBox *ignoreCaseBox = nullptr;
    QLabel *status = nullptr;
    QTreeWidget *results = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Restart();
    void Step();
    void ShowCount();
    void Choose(QTreeWidgetItem *item);

    reader::ReaderState &m_state;
    QTimer m_restart;
    QTimer m_step;
};

} // namespace shell
