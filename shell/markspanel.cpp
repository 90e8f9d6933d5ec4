/*
 * Shows the marks held by the marks controller as a two-level tree, and turns the list's keys and
 * the two buttons into calls on that controller. Rows carry a mark's id, by which jumping, editing
 * and removing address the controller; a change to the marks is followed by Refresh(). That
 * compares the controller's revision with the one last listed and has Fill() rebuild the whole
 * tree when they differ, so item pointers must not be kept across it.
 */
#include "markspanel.h"

#include "dialogs.h"

#include "core/codepage.h"
#include "core/fileio.h"
#include "reader/markscontroller.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// Set on mark rows alone: a chapter's row has no value here, which is how the two kinds of row are
// told apart.
constexpr int MarkIdRole = Qt::UserRole + 1;

QString KindSign(reader::MarkKind kind)
{
    switch (kind) {
    case reader::MarkKind::Bookmark:
        return u"书签"_s;
    case reader::MarkKind::Highlight:
        return u"高亮"_s;
    case reader::MarkKind::Note:
        return u"笔记"_s;
    }
    return {};
}

// A text on one line, for a row.
QString OneLine(const QByteArray &gbk)
{
    return core::FromGbk(gbk).simplified();
}

} // namespace

MarksPanel::MarksPanel(reader::MarksController &marks, Dialogs &dialogs, QWidget *parent)
    : QFrame(parent), m_marks(marks), m_dialogs(dialogs)
{
    setObjectName(u"marksPanel"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    status = new QLabel(this);
    status->setObjectName(u"marksStatus"_s);
    status->setWordWrap(true);
    list = new QTreeWidget(this);
    list->setObjectName(u"marksList"_s);
    list->setColumnCount(2);
    list->setHeaderLabels({u"标记"_s, u"笔记"_s});
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, 200);
    // Holds because OneLine() folds line breaks into spaces; a taller row would be cut to the
    // common height.
    list->setUniformRowHeights(true);
    list->installEventFilter(this);
    // Return and Enter are taken by eventFilter() before the tree sees them, so this serves
    // activation by mouse.
    connect(list, &QTreeWidget::itemActivated, this, [this] { JumpToCurrent(); });
    auto *buttons = new QHBoxLayout;
    noteButton = new QPushButton(u"编辑笔记"_s, this);
    noteButton->setObjectName(u"editNoteButton"_s);
    exportButton = new QPushButton(u"导出 Markdown…"_s, this);
    exportButton->setObjectName(u"exportButton"_s);
    buttons->addWidget(noteButton);
    buttons->addWidget(exportButton);
    connect(noteButton, &QPushButton::clicked, this, &MarksPanel::EditCurrentNote);
    connect(exportButton, &QPushButton::clicked, this, &MarksPanel::Export);
    layout->addWidget(status);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    hide();
}

void MarksPanel::Open()
{
    show();
    raise();
    Refresh();
    list->setFocus();
}

void MarksPanel::Close()
{
    hide();
    Q_EMIT closed();
}

void MarksPanel::Refresh()
{
    if (m_listed != m_marks.Revision())
        Fill();
}

void MarksPanel::Fill()
{
    // Read before clear() deletes the rows, and selected again by id at the end, as the new rows
    // are other objects.
    const std::optional<qint64> current = CurrentMark();
    m_listed = m_marks.Revision();
    list->clear();
    const QList<reader::MarkEntry> entries = m_marks.Entries();
    QTreeWidgetItem *group = nullptr;
    int groupChapter = -1;
    bool inLost = false;
    // Relies on Entries() giving a chapter's marks side by side and the lost ones last, since a
    // group row starts when the chapter changes or at the first lost mark. Chapters 2, 2, 5 and
    // then two lost marks make three groups, of 2, 1 and 2 rows.
    for (const reader::MarkEntry &entry : entries) {
        if (entry.lost && !inLost) {
            inLost = true;
            group = new QTreeWidgetItem(list, {u"未找到的标记"_s});
        } else if (!entry.lost && entry.chapter != groupChapter) {
            groupChapter = entry.chapter;
            group = new QTreeWidgetItem(list, {OneLine(entry.chapterTitle)});
        }
        group->setFirstColumnSpanned(true);
        auto *item = new QTreeWidgetItem(group, {KindSign(entry.kind) + u"  "_s + OneLine(entry.text), OneLine(entry.note)});
        item->setData(0, MarkIdRole, entry.id);
        // Keeps the line breaks that the row's own text has lost.
        item->setToolTip(0, core::FromGbk(entry.text));
        if (!entry.note.isEmpty())
            item->setToolTip(1, core::FromGbk(entry.note));
    }
    list->expandAll();
    status->setText(entries.isEmpty() ? (m_marks.HasMarks() ? u"本书还没有书签和笔记。Ctrl+D 加书签，选中文字后右键可高亮或写笔记。"_s
                                                            : u"书签和笔记暂不可用。"_s)
                                      : u"共 %1 条。回车跳转，Delete 删除，Ctrl+Z 撤销删除，F2 编辑笔记。"_s.arg(entries.size()));
    exportButton->setEnabled(!entries.isEmpty());
    if (current)
        Select(*current);
}

void MarksPanel::Select(qint64 id)
{
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        // The validity test keeps chapter rows out: an invalid QVariant reads as 0 and would match
        // an id of 0.
        if ((*it)->data(0, MarkIdRole).isValid() && (*it)->data(0, MarkIdRole).toLongLong() == id) {
            list->setCurrentItem(*it);
            return;
        }
    }
}

std::optional<qint64> MarksPanel::CurrentMark() const
{
    const QTreeWidgetItem *item = list->currentItem();
    if (!item || !item->data(0, MarkIdRole).isValid())
        return std::nullopt;
    return item->data(0, MarkIdRole).toLongLong();
}

void MarksPanel::JumpToCurrent()
{
    if (const auto id = CurrentMark(); id && m_marks.Jump(*id))
        Q_EMIT jumped();
}

void MarksPanel::EditCurrentNote()
{
    const auto id = CurrentMark();
    if (!id)
        return;
    QByteArray note;
    // The note is looked up in the controller because the row shows it with its line breaks
    // folded; editing the row's text would lose them.
    for (const reader::MarkEntry &entry : m_marks.Entries())
        if (entry.id == *id)
            note = entry.note;
    if (const auto typed = m_dialogs.AskText(u"编辑笔记"_s, u"笔记："_s, core::FromGbk(note))) {
        m_marks.SetNote(*id, core::ToGbk(*typed));
        Refresh();
    }
}

void MarksPanel::RemoveCurrent()
{
    QTreeWidgetItem *item = list->currentItem();
    const auto id = CurrentMark();
    if (!id)
        return;
    // The row below (or above) takes the removed one's place.
    QTreeWidgetItem *next = list->itemBelow(item);
    // With marks 1 and 2 in one chapter and 3 in the last, removing 2 finds a chapter's row below,
    // so 1 is selected; removing 3 finds nothing below and a chapter's row above, so none is.
    if (!next || !next->data(0, MarkIdRole).isValid())
        next = list->itemAbove(item);
    // The id is copied now because Refresh() deletes the item that next points to.
    const std::optional<qint64> nextId =
        next && next->data(0, MarkIdRole).isValid() ? std::optional<qint64>(next->data(0, MarkIdRole).toLongLong()) : std::nullopt;
    if (!m_marks.Remove(*id))
        return;
    Refresh();
    if (nextId)
        Select(*nextId);
}

void MarksPanel::UndoRemove()
{
    if (m_marks.UndoRemove())
        Refresh();
}

void MarksPanel::Export()
{
    const auto path = m_dialogs.ChooseSaveFile(u"导出 Markdown"_s, u"Markdown 文档(*.md)"_s, m_marks.ExportPath());
    if (!path)
        return;
    if (!core::WriteFileBytes(*path, m_marks.Markdown()))
        m_dialogs.ShowMessage(u"无法写入文件："_s + *path);
}

bool MarksPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool handled = undo || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape
                             || key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!handled)
            return QFrame::eventFilter(watched, event);
        // Taken here before the window's shortcuts (Esc closes the window there).
        event->accept();
        // Accepting the override only claims the key; Qt then delivers it again as a KeyPress,
        // which does the work. Acting on both would remove two marks for one Delete.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (undo)
            UndoRemove();
        else if (key->key() == Qt::Key_Delete)
            RemoveCurrent();
        else if (key->key() == Qt::Key_Escape)
            Close();
        else if (key->key() == Qt::Key_F2)
            EditCurrentNote();
        else
            JumpToCurrent();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace shell
