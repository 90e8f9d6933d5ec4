#include "searchbar.h"

#include "core/booksearch.h"
#include "core/codepage.h"
#include "reader/readerstate.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

constexpr int HitRole = Qt::UserRole;
// Time given to the search between two turns of the window's events.
constexpr int StepMilliseconds = 15;

QString OneLine(const QByteArray &gbk)
{
    QString text = core::FromGbk(gbk);
    text.replace(u'\r', u' ').replace(u'\t', u' ');
    return text;
}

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
    field->installEventFilter(this);
    regexBox = new QCheckBox(u"正则"_s, this);
    regexBox->setObjectName(u"regexBox"_s);
    ignoreCaseBox = new QCheckBox(u"忽略大小写"_s, this);
    ignoreCaseBox->setObjectName(u"ignoreCaseBox"_s);
    status = new QLabel(this);
    status->setObjectName(u"searchStatus"_s);
    status->setWordWrap(true);
    results = new QTreeWidget(this);
    results->setObjectName(u"searchResults"_s);
    results->setHeaderHidden(true);
    results->setUniformRowHeights(true);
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
    m_restart.setInterval(150);
    connect(&m_restart, &QTimer::timeout, this, &SearchBar::Restart);
    connect(field, &QLineEdit::textChanged, &m_restart, qOverload<>(&QTimer::start));
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_restart.isActive())
            Restart();
        else
            m_state.NextHit();
    });
    connect(regexBox, &QCheckBox::toggled, this, &SearchBar::Restart);
    connect(ignoreCaseBox, &QCheckBox::toggled, this, &SearchBar::Restart);
    m_step.setInterval(0);
    connect(&m_step, &QTimer::timeout, this, &SearchBar::Step);
    connect(results, &QTreeWidget::itemActivated, this, &SearchBar::Choose);
    connect(results, &QTreeWidget::itemClicked, this, &SearchBar::Choose);
    hide();
}

void SearchBar::Open()
{
    show();
    raise();
    field->setFocus();
    field->selectAll();
}

void SearchBar::Close()
{
    m_restart.stop();
    m_step.stop();
    m_state.StopSearch();
    results->clear();
    status->clear();
    hide();
}

void SearchBar::Restart()
{
    m_restart.stop();
    m_step.stop();
    results->clear();
    core::SearchQuery query;
    query.text = core::ToGbk(field->text());
    query.regex = regexBox->isChecked();
    query.ignoreCase = ignoreCaseBox->isChecked();
    QString error;
    if (!m_state.StartSearch(query, &error)) {
        status->setText(error.isEmpty() ? QString() : u"表达式有误："_s + error);
        return;
    }
    status->setText(u"查找中…"_s);
    Step();
    if (m_state.SearchRunning())
        m_step.start();
}

void SearchBar::Step()
{
    const int before = int(m_state.Hits().size());
    int index = before;
    for (const core::PageHits &page : m_state.ContinueSearch(StepMilliseconds)) {
        auto *chapter = new QTreeWidgetItem(results);
        chapter->setText(0, OneLine(m_state.InShownScript(m_state.PageTitle(page.page))) + u"（"_s
                                + QString::number(page.hits.size()) + u"）"_s);
        chapter->setData(0, HitRole, -1);
        const QList<core::HitContext> contexts = core::ContextsOf(m_state.PageText(page.page), page.hits);
        for (const core::HitContext &context : contexts) {
            auto *item = new QTreeWidgetItem(chapter);
            // The hit as the reader sees it on the page.
            item->setText(0, OneLine(m_state.InShownScript(context.before)) + u"【"_s + OneLine(m_state.InShownScript(context.hit))
                                 + u"】"_s + OneLine(m_state.InShownScript(context.after)));
            item->setData(0, HitRole, index++);
        }
        chapter->setExpanded(true);
    }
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
    const QString count = u"共 "_s + QString::number(hits) + u" 处，"_s + QString::number(results->topLevelItemCount()) + u" 章"_s;
    status->setText(m_state.SearchRunning() ? count + u"，查找中…"_s : count);
}

void SearchBar::Choose(QTreeWidgetItem *item)
{
    const int hit = item ? item->data(0, HitRole).toInt() : -1;
    if (hit >= 0)
        m_state.ShowHit(hit);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in the panel closes it; elsewhere it still asks to close the window.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                Close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace shell
