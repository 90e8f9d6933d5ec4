/*
 * Keeps the cleaning rules in m_entries and rebuilds what the page shows from that list. Adding or
 * removing a rule changes m_entries and then goes through Applied, which hands the rules to the
 * callback and has Fill recount them. Rules are run only through FindHits: Add tests an expression
 * with it, Fill counts with it, and ShowHits lists the matches in context. A row of the tree is
 * used directly as an index into m_entries, so a change to the list must be followed by Fill.
 */
#include "cleaningrulespage.h"

#include "core/cleaningrulesfile.h"
#include "core/codepage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// Hits listed in the preview; more are counted, not shown.
constexpr qsizetype PreviewHits = 200;
// Characters of context on each side of a hit.
constexpr qsizetype ContextBytes = 24;

} // namespace

// Runs the rule alone over the text as given, so its hits do not depend on the other rules of the
// page. A limit of 0 is enough for callers that need only the count or the outcome.
CleaningRulesPage::Hits CleaningRulesPage::FindHits(QByteArrayView text, const core::CleaningRule &rule, qsizetype limit)
{
    Hits hits;
    const core::CleanedText cleaned = core::CleanText(text, {rule}, nullptr, true);
    hits.outcome = cleaned.outcome;
    hits.count = cleaned.hits.size();
    // Each hit with its place in the text given: the replacements before it moved it.
    qsizetype moved = 0;
    for (const core::CleaningHit &hit : cleaned.hits) {
        if (hits.shown.size() >= limit)
            break;
        core::CleaningHit atSource = hit;
        // A hit's own change in length is added only after its start is worked out, as it shifts
        // only what follows. If the first hit removes 4 bytes, moved becomes -4, and a second hit
        // at 20 in the cleaned text lies at 20 + 4 = 24 in the source.
        atSource.start = hit.start - moved;
        moved += hit.after.size() - hit.before.size();
        hits.shown.append(atSource);
    }
    return hits;
}

CleaningRulesPage::CleaningRulesPage(QByteArray text, const QList<core::CleaningRule> &book,
                                     const QList<core::CleaningRule> &everyBook, Apply apply, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_apply(std::move(apply))
{
    setObjectName(u"cleaningPage"_s);
    patternField = new QLineEdit(this);
    patternField->setObjectName(u"cleaningPattern"_s);
    patternField->setPlaceholderText(u"正则表达式，逐行匹配（如 本章未完.*）"_s);
    replacementField = new QLineEdit(this);
    replacementField->setObjectName(u"cleaningReplacement"_s);
    replacementField->setPlaceholderText(u"替换为（留空即删除）"_s);
    everyBookBox = new QCheckBox(u"用于所有书"_s, this);
    everyBookBox->setObjectName(u"cleaningEveryBook"_s);
    addButton = new QPushButton(u"添加"_s, this);
    removeButton = new QPushButton(u"删除"_s, this);
    readyRules = new QListWidget(this);
    readyRules->setObjectName(u"cleaningReady"_s);
    readyRules->setMaximumHeight(70);
    for (const core::CleaningRule &rule : core::ReadyCleaningRules()) {
        auto *item = new QListWidgetItem(u"常用：%1"_s.arg(rule.pattern), readyRules);
        // The bare pattern is kept beside the label, whose prefix must not get into the
        // expression.
        item->setData(Qt::UserRole, rule.pattern);
    }
    rules = new QTreeWidget(this);
    rules->setObjectName(u"cleaningRules"_s);
    rules->setHeaderLabels({u"规则"_s, u"替换为"_s, u"范围"_s, u"本书命中"_s});
    rules->setRootIsDecorated(false);
    rules->header()->resizeSection(0, 320);
    preview = new QPlainTextEdit(this);
    preview->setObjectName(u"cleaningPreview"_s);
    preview->setReadOnly(true);
    summary = new QLabel(this);
    summary->setObjectName(u"cleaningSummary"_s);
    summary->setWordWrap(true);

    auto *entry = new QHBoxLayout;
    entry->addWidget(patternField, 3);
    entry->addWidget(replacementField, 2);
    entry->addWidget(everyBookBox);
    entry->addWidget(addButton);
    entry->addWidget(removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addWidget(readyRules);
    layout->addWidget(rules, 1);
    layout->addWidget(summary);
    layout->addWidget(preview, 1);

    for (const core::CleaningRule &rule : book)
        m_entries.append({rule, false});
    for (const core::CleaningRule &rule : everyBook)
        m_entries.append({rule, true});
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (patternField->text().isEmpty())
            return;
        // The replacement becomes GBK bytes like the text it goes into; the pattern stays a
        // QString.
        Add({patternField->text(), core::ToGbk(replacementField->text())}, everyBookBox->isChecked());
    });
    connect(patternField, &QLineEdit::returnPressed, addButton, &QPushButton::click);
    connect(readyRules, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // The empty replacement makes a ready rule delete what it matches, whatever the
        // replacement field holds.
        Add({item->data(Qt::UserRole).toString(), QByteArray()}, everyBookBox->isChecked());
    });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        const int row = rules->currentIndex().row();
        if (row < 0 || row >= m_entries.size())
            return;
        m_entries.removeAt(row);
        Applied();
    });
    connect(rules, &QTreeWidget::currentItemChanged, this, [this] { ShowHits(rules->currentIndex().row()); });
    Fill();
}

void CleaningRulesPage::Add(const core::CleaningRule &rule, bool everyBook)
{
    // A rule that is no valid expression says why and is not kept.
    const Hits hits = FindHits(QByteArrayView(), rule, 0);
    // Only an invalid expression is refused here. A rule that fails in another way is kept, and
    // Fill shows the reason in its count column.
    if (hits.outcome.status == core::RegexStatus::Invalid) {
        summary->setText(u"表达式有误："_s + hits.outcome.reason);
        return;
    }
    m_entries.append({rule, everyBook});
    Applied();
    // Applied has rebuilt the tree, so the new rule's item exists only now, and it is last because
    // the entry was appended. Making it current brings up its hits through ShowHits.
    rules->setCurrentItem(rules->topLevelItem(rules->topLevelItemCount() - 1));
}

void CleaningRulesPage::Applied()
{
    QList<core::CleaningRule> book;
    QList<core::CleaningRule> everyBook;
    for (const Entry &entry : std::as_const(m_entries))
        (entry.everyBook ? everyBook : book).append(entry.rule);
    // Both lists are passed whole, each in the order of m_entries. The callback must leave this
    // page alive, since Fill uses its widgets straight afterwards.
    m_apply(book, everyBook);
    Fill();
}

void CleaningRulesPage::Fill()
{
    rules->clear();
    qsizetype total = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        const Hits hits = FindHits(m_text, entry.rule, 0);
        const QString count = hits.outcome.IsOk() ? QString::number(hits.count) : hits.outcome.reason;
        total += hits.count;
        // The tree owns the item from here on and deletes it at the next clear.
        new QTreeWidgetItem(rules, {entry.rule.pattern, core::FromGbk(entry.rule.replacement),
                                    entry.everyBook ? u"所有书"_s : u"本书"_s, count});
    }
    summary->setText(u"%1 条规则，本书共替换 %2 处。规则只改显示的文字，书和缓存不变。"_s.arg(m_entries.size()).arg(total));
}

void CleaningRulesPage::ShowHits(int row)
{
    preview->clear();
    if (row < 0 || row >= m_entries.size())
        return;
    const Hits hits = FindHits(m_text, m_entries[row].rule, PreviewHits);
    QString shown;
    for (const core::CleaningHit &hit : hits.shown) {
        // The context is measured in GBK bytes, so 24 hold twelve two-byte characters. A 6-byte
        // hit at 100 takes 76 to 100 on its left and 106 to 130 on its right, less where the text
        // ends; section then keeps only the hit's own line.
        const qsizetype before = qMax<qsizetype>(0, hit.start - ContextBytes);
        const qsizetype afterEnd = qMin(m_text.size(), hit.start + hit.before.size() + ContextBytes);
        const QString left = core::FromGbk(QByteArrayView(m_text).sliced(before, hit.start - before)).section(u'\n', -1);
        const qsizetype end = hit.start + hit.before.size();
        const QString right = core::FromGbk(QByteArrayView(m_text).sliced(end, afterEnd - end)).section(u'\n', 0, 0);
        // One arg call fills all four places in a single pass, so a "%1" within the book's text is
        // not replaced.
        shown += u"…%1【%2】%3…\n  → …%1【%4】%3…\n"_s.arg(left, core::FromGbk(hit.before), right, core::FromGbk(hit.after));
    }
    if (hits.count > hits.shown.size())
        shown += u"（另有 %1 处）\n"_s.arg(hits.count - hits.shown.size());
    preview->setPlainText(shown);
}

} // namespace shell
