#pragma once

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace reader {
class MarksController;
}

namespace shell {

class Dialogs;

// The marks panel, docked at the right of the text (the text gives it room): the open book's
// bookmarks, highlights and notes under their chapters' titles, each with its text and its
// note; marks whose text is gone under "未找到的标记". Enter or a double-click shows a mark's
// place; "编辑笔记" (F2) edits its note; Delete removes it and Ctrl+Z puts back the one
// removed last; "导出 Markdown…" saves the marks and notes as Markdown where the reader picks.
// Esc closes the panel.
class MarksPanel : public QFrame
{
    Q_OBJECT

public:
    MarksPanel(reader::MarksController &marks, Dialogs &dialogs, QWidget *parent);

    // Shows the panel with the list focused.
    void Open();
    void Close();
    // Lists the marks again when they changed since they were listed.
    void Refresh();

    // The mark of the current row; nothing on a chapter's row.
    std::optional<qint64> CurrentMark() const;
    void JumpToCurrent();
    void EditCurrentNote();
    void RemoveCurrent();
    void UndoRemove();
    void Export();

    QTreeWidget *list = nullptr;
    QLabel *status = nullptr;
    QPushButton *noteButton = nullptr;
    QPushButton *exportButton = nullptr;

Q_SIGNALS:
    // The panel was closed, or a mark's place was shown: reading goes on in the text.
    void closed();
    void jumped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill();
    void Select(qint64 id);

    reader::MarksController &m_marks;
    Dialogs &m_dialogs;
    int m_listed = -1;  // the marks' revision listed
};

} // namespace shell
