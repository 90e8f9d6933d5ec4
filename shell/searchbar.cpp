/*
 * Runs a search in short slices on the window's own thread and lists the hits as they come. Typing
 * starts m_restart, whose timeout begins a new search; m_step then calls Step between window
 * events until the search ends. m_state holds the hits and the current one, m_hits presents them
 * as a tree, and the status line is worked out anew from both. Hiding the panel keeps the search
 * and its list, while closing it drops them.
 */
#include "searchbar.h"

#include "core/booksearch.h"
#include "core/codepage.h"
#include "reader/readerstate.h"
#include "searchhitsmodel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// Time given to the search between two turns of the window's events.
constexpr int StepMilliseconds = 15;

} // namespace

SearchBar::SearchBar(reader::ReaderState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(u"searchBar"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    field = new QLineEdit(this);
    field->setObjectName(u"searchField"_s);
    field->setPlaceholderText(u"查找"_s);
    field->setClearButtonEnabled(true);
    // Keys go to the focused child, not to the panel, so Esc has to be caught on the field and on
    // the result list.
    field->installEventFilter(this);
    regexBox = new QCheckBox(u"正则"_s, this);
    regexBox->setObjectName(u"regexBox"_s);
    ignoreCaseBox = new QCheckBox(u"忽略大小写"_s, this);
    ignoreCaseBox->setObjectName(u"ignoreCaseBox"_s);
    status = new QLabel(this);
    status->setObjectName(u"searchStatus"_s);
    status->setWordWrap(true);
    m_hits = new SearchHitsModel(state, this);
    results = new QTreeView(this);
    results->setObjectName(u"searchResults"_s);
    results->setModel(m_hits);
    results->setHeaderHidden(true);
    // Rows of one height let the view ask only for the rows on screen.
    results->setUniformRowHeights(true);
    results->setItemsExpandable(true);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results->installEventFilter(this);

    auto *options = new QHBoxLayout;
    options->addWidget(regexBox);
    options->addWidget(ignoreCaseBox);
    options->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(field);
    layout->addLayout(options);
    layout->addWidget(status);
    layout->addWidget(results, 1);

    // A keystroke restarts the search once typing pauses.
    m_restart.setSingleShot(true);
    // Each edit starts the 150 ms anew: three letters typed 50 ms apart cause one search, 150 ms
    // after the last.
    m_restart.setInterval(150);
    connect(&m_restart, &QTimer::timeout, this, &SearchBar::Restart);
    connect(field, &QLineEdit::textChanged, &m_restart, qOverload<>(&QTimer::start));
    // Enter during the typing pause searches at once for the text as it stands; with no restart
    // pending it moves on to the next hit.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_restart.isActive())
            Restart();
        else
            m_state.NextHit();
        FollowCurrentHit();
    });
    connect(regexBox, &QCheckBox::toggled, this, &SearchBar::Restart);
    connect(ignoreCaseBox, &QCheckBox::toggled, this, &SearchBar::Restart);
    // A zero interval fires whenever the event loop has nothing else waiting, so input and
    // painting get their turn between slices.
    m_step.setInterval(0);
    connect(&m_step, &QTimer::timeout, this, &SearchBar::Step);
    connect(results, &QTreeView::activated, this, &SearchBar::Choose);
    connect(results, &QTreeView::clicked, this, &SearchBar::Choose);
    // A chapter's hits are listed open.
    connect(m_hits, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Rows with a parent are hits added under a chapter already listed; only new top-level
        // rows need opening.
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            results->expand(m_hits->index(row, 0));
    });
    // Hidden explicitly, so that showing the parent window does not show the panel too.
    hide();
}

void SearchBar::Open()
{
    // Read before show(), so the signal goes out only when the visibility really changes.
    const bool shown = isVisible();
    show();
    if (!shown)
        Q_EMIT shownOrHidden();
    field->setFocus();
    // With the old text selected, typing replaces it.
    field->selectAll();
}

// Leaves the timers and the search alone: a running search goes on behind the hidden panel, and
// Open finds its hits still listed.
void SearchBar::Hide()
{
    const bool shown = isVisible();
    hide();
    if (shown)
        Q_EMIT shownOrHidden();
}

void SearchBar::Close()
{
    // Both timers stop first, so no later timeout can start or continue a search that was dropped.
    m_restart.stop();
    m_step.stop();
    m_state.StopSearch();
    m_hits->Clear();
    status->clear();
    const bool shown = isVisible();
    hide();
    if (shown)
        Q_EMIT shownOrHidden();
}

// Reached from the typing timer, the two check boxes and Enter. It stops a pending restart as
// well, or the same search would begin a second time.
void SearchBar::Restart()
{
    m_restart.stop();
    m_step.stop();
    // The list is emptied before the new search starts, so old hits never mix with new ones and a
    // refused query leaves none behind.
    m_hits->Clear();
    core::SearchQuery query;
    query.text = core::ToGbk(field->text());
    query.regex = regexBox->isChecked();
    query.ignoreCase = ignoreCaseBox->isChecked();
    QString error;
    if (!m_state.StartSearch(query, &error)) {
        // A refusal without a message just clears the status; one with a message is shown as an
        // error in the expression.
        status->setText(error.isEmpty() ? QString() : u"表达式有误："_s + error);
        return;
    }
    status->setText(u"查找中…"_s);
    // The first slice runs at once, so a quick search shows its result straight away and the timer
    // is needed only for what remains.
    Step();
    if (m_state.SearchRunning())
        m_step.start();
}

void SearchBar::Step()
{
    m_state.ContinueSearch(StepMilliseconds);
    // Follows ContinueSearch, so that the hits this slice found are listed before they are
    // counted.
    m_hits->Append();
    if (!m_state.SearchRunning())
        m_step.stop();
    ShowCount();
}

void SearchBar::ShowCount()
{
    // An expression that ran out of work has no count to show: the hits listed are not all.
    if (const core::RegexOutcome outcome = m_state.SearchOutcome(); !outcome.IsOk() && !m_state.SearchRunning()) {
        status->setText(outcome.reason);
        return;
    }
    const qsizetype hits = m_state.Hits().size();
    const int current = m_state.CurrentHit();
    // A search ended at its limit has no total: its count is what it listed.
    const bool capped = !m_state.SearchRunning() && m_state.SearchCapped();
    // The current hit counts from 0 and is negative when there is none. With 40 hits in 5
    // chapters, current 2 gives "3/40，5 章", and no current hit gives "共 40 处，5 章".
    const QString shown = current >= 0 ? QString::number(current + 1) + u'/' + QString::number(hits)
                                       : (capped ? u"已列出 "_s : u"共 "_s) + QString::number(hits) + u" 处"_s;
    const QString count = shown + u"，"_s + QString::number(m_hits->ChapterCount()) + u" 章"_s;
    if (m_state.SearchRunning())
        status->setText(count + u"，查找中…"_s);
    else if (capped)
        status->setText(count + u"（命中太多，未查完）"_s);
    else
        status->setText(count);
}

void SearchBar::Choose(const QModelIndex &index)
{
    const int hit = m_hits->HitAt(index);
    // A negative number marks a row that stands for no hit; choosing it does nothing.
    if (hit < 0)
        return;
    m_state.ShowHit(hit);
    FollowCurrentHit();
}

void SearchBar::FollowCurrentHit()
{
    if (!isVisible())
        return;
    // The current hit may have no row; the selection then stays where it was, but the count is
    // still refreshed.
    if (const QModelIndex row = m_hits->IndexOfHit(m_state.CurrentHit()); row.isValid()) {
        results->setCurrentIndex(row);
        results->scrollTo(row);
    }
    ShowCount();
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in the panel closes it; elsewhere it still asks to close the window.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Accepting the ShortcutOverride keeps Esc from firing a window shortcut and makes Qt
            // send it on as a KeyPress. Only that second event hides the panel, so one press acts
            // once.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                Hide();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace shell
