/*
 * Shows what a heading rule makes of the book's text and passes the rule to a callback when it is
 * applied. Typing reaches Refresh through a timer, the check boxes reach it directly. Refresh
 * works out the default rules in place and hands a user's rule to a worker thread; both ways end
 * in Show, which fills the tree and the summary. Workers read the shared text and lines and post
 * their results back as queued calls, so the widgets are touched on the dialog's thread only. A
 * stop flag and a generation number retire older previews.
 */
#include "headingrulesdialog.h"

#include "rulepreviewmodel.h"

#include "core/codepage.h"
#include "core/headingrules.h"
#include "core/tableofcontents.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// The preview shows this much of the book from the heading on.
constexpr qsizetype PreviewBytes = 2048;

} // namespace

// Takes the bytes from the line's start to its titleEnd, cuts them at the first carriage return
// and trims them: " AB \r" gives "AB". The result stays in GBK. Both offsets must lie within
// m_text, as sliced() does not check them in a release build.
QByteArray HeadingRulesDialog::VolumeTitle(const core::Heading &line) const
{
    QByteArrayView title = QByteArrayView(m_text).sliced(line.start, line.titleEnd - line.start);
    if (const qsizetype cr = title.indexOf('\r'); cr >= 0)
        title = title.first(cr);
    return title.trimmed().toByteArray();
}

// The order matters: the constructor builds the rows from one call, and CountPresets finds them
// again by position from another.
QStringList HeadingRulesDialog::PresetRules()
{
    return {
        u"第.*章 .*"_s,
        u"^\\s*第[0-9０-９零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]+[章回节]"_s,
        u"^\\s*第[0-9０-９零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]+[卷部集]"_s,
        u"^\\s*第.{1,10}?[章回][：:·]"_s,
        u"^\\s*[【〔「\\[]第.{1,10}?[章回节][】〕」\\]]"_s,
        u"^\\s*chapter\\s*\\d+"_s,
    };
}

HeadingRulesDialog::HeadingRulesDialog(QByteArray text, const QString &rule, bool merge, bool named, Apply apply,
                                       QWidget *parent)
    : QDialog(parent), m_text(std::move(text)), m_apply(std::move(apply))
{
    setObjectName(u"headingRulesDialog"_s);
    setWindowTitle(u"标题规则"_s);
    resize(760, 560);
    // The field and the boxes get their starting values before their signals are connected, so
    // building the dialog starts no refresh.
    ruleField = new QLineEdit(rule, this);
    ruleField->setObjectName(u"ruleField"_s);
    ruleField->setPlaceholderText(u"正则表达式，逐行匹配；留空为默认规则（如 ^第.+章）"_s);
    presets = new QListWidget(this);
    presets->setObjectName(u"rulePresets"_s);
    presets->setMaximumHeight(120);
    mergeBox = new QCheckBox(u"合并重复标题（同一标题连写两次算一章）"_s, this);
    mergeBox->setObjectName(u"mergeBox"_s);
    mergeBox->setChecked(merge);
    namedBox = new QCheckBox(u"也把序、楔子、尾声、番外当作标题"_s, this);
    namedBox->setObjectName(u"namedBox"_s);
    namedBox->setChecked(named);
    summary = new QLabel(this);
    summary->setObjectName(u"ruleSummary"_s);
    summary->setWordWrap(true);
    m_rows = new RulePreviewModel(this);
    chapters = new QTreeView(this);
    chapters->setObjectName(u"ruleChapters"_s);
    chapters->setModel(m_rows);
    chapters->setRootIsDecorated(false);
    chapters->setUniformRowHeights(true);
    chapters->header()->resizeSection(0, 60);
    chapters->header()->resizeSection(1, 380);
    preview = new QPlainTextEdit(this);
    preview->setObjectName(u"rulePreview"_s);
    preview->setReadOnly(true);
    preview->setMaximumHeight(150);
    applyButton = new QPushButton(u"应用"_s, this);
    defaultButton = new QPushButton(u"默认"_s, this);
    auto *closeButton = new QPushButton(u"关闭"_s, this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyButton);
    buttons->addWidget(defaultButton);
    buttons->addWidget(closeButton);
    auto *rulesPage = new QWidget(this);
    pages = new QTabWidget(this);
    pages->setObjectName(u"workbenchPages"_s);
    pages->addTab(rulesPage, u"标题规则"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pages);
    auto *layout = new QVBoxLayout(rulesPage);
    layout->addWidget(ruleField);
    layout->addWidget(presets);
    layout->addWidget(mergeBox);
    layout->addWidget(namedBox);
    layout->addWidget(summary);
    layout->addWidget(chapters, 1);
    layout->addWidget(preview);
    layout->addLayout(buttons);

    // Must be set before the first preview, since ShowDefaults and the workers dereference it.
    m_lines = std::make_shared<const core::RuleFreeLines>(core::FindRuleFreeLines(m_text));
    QList<core::Heading> defaults = core::FindBookHeadings(m_text);
    m_defaultCount = int(defaults.size());
    // This row carries no UserRole data, so a click on it puts an empty text into the field, which
    // means the default rules. It also takes row 0 and moves the presets down by one.
    presets->addItem(u"（默认规则）  "_s + QString::number(m_defaultCount) + u" 章"_s);
    for (const QString &preset : PresetRules()) {
        auto *item = new QListWidgetItem(preset + u"  …"_s, presets);
        item->setData(Qt::UserRole, preset);
    }
    CountPresets();
    connect(presets, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ruleField->setText(item->data(Qt::UserRole).toString()); });
    // Each change starts the 200 ms anew: keystrokes at 0, 100 and 150 ms give one Refresh at
    // about 350 ms.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(200);
    connect(&m_refresh, &QTimer::timeout, this, &HeadingRulesDialog::Refresh);
    connect(ruleField, &QLineEdit::textChanged, &m_refresh, qOverload<>(&QTimer::start));
    // Connected after setModel, because setting a model gives the view a new selection model.
    connect(chapters->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            ShowSpot(current.data(RulePreviewModel::StartRole).toLongLong());
    });
    connect(mergeBox, &QCheckBox::toggled, this, &HeadingRulesDialog::Refresh);
    connect(namedBox, &QCheckBox::toggled, this, &HeadingRulesDialog::Refresh);
    connect(applyButton, &QPushButton::clicked, this,
            [this] { m_apply(ruleField->text(), mergeBox->isChecked(), namedBox->isChecked()); });
    // Clearing the field only starts the timer, and a box already unchecked sends no signal. The
    // direct Refresh therefore brings the list up to date and ends the wait before the callback
    // runs.
    connect(defaultButton, &QPushButton::clicked, this, [this] {
        ruleField->clear();
        mergeBox->setChecked(false);
        namedBox->setChecked(false);
        Refresh();
        m_apply(QString(), false, false);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The default rules' headings were found for their count; the book's first list is theirs
    // unless it is split by a rule.
    if (rule.isEmpty())
        ShowDefaults(std::move(defaults));
    else
        Refresh();
}

// The heading rules are page 0, so the first page added gets index 1, which MainWindow uses to
// open the cleaning page.
void HeadingRulesDialog::AddPage(QWidget *page, const QString &title)
{
    pages->addTab(page, title);
}

HeadingRulesDialog::~HeadingRulesDialog()
{
    // A preview, and the presets' count, stop within one bounded match call.
    if (m_stop)
        *m_stop = true;
    *m_presetsStop = true;
    // The workers hold a pointer to this dialog, so it must outlive them. Their finished handlers
    // are queued to this thread and cannot run during the loop, so the list does not change under
    // it and no worker is deleted twice.
    for (QThread *worker : std::as_const(m_workers)) {
        worker->wait();
        delete worker;
    }
}

// Static, with all it reads passed in, because it runs on a worker thread. A failed search returns
// empty lists, and only the outcome tells it from a rule that found nothing.
HeadingRulesDialog::Preview HeadingRulesDialog::Find(const QByteArray &text, const core::RuleFreeLines &lines,
                                                     const QString &rule, bool merge, bool named,
                                                     core::RegexBudget *budget)
{
    core::RegexOutcome outcome;
    QList<core::Heading> headings = core::FindRuleHeadings(text, rule, &outcome, budget);
    if (!outcome.IsOk())
        return {{}, {}, outcome, 0};
    return PreviewOf(text, lines, std::move(headings), merge, named);
}

// The steps build on each other: named lines join before the merge so that it sees them too, and
// the entries and volumes come from the final headings. namedInside stays 0 when named lines are
// taken, which keeps the hint out of the summary.
HeadingRulesDialog::Preview HeadingRulesDialog::PreviewOf(const QByteArray &text, const core::RuleFreeLines &lines,
                                                          QList<core::Heading> headings, bool merge, bool named)
{
    Preview preview;
    if (named)
        headings = core::WithNamedLines(lines, headings);
    else
        preview.namedInside = core::NamedLinesInside(lines, headings);
    if (merge)
        headings = core::MergeRepeatedHeadings(text, headings);
    // The list reads each title from the text it keeps.
    preview.entries = core::TableOfContents(text, headings, {.titles = false});
    preview.volumes = core::VolumeLinesAmong(lines, headings);
    return preview;
}

void HeadingRulesDialog::Refresh()
{
    // This run already covers the pending keystroke.
    m_refresh.stop();
    if (m_stop)
        *m_stop = true;
    m_stop.reset();
    // The stop flag ends a worker still searching; the number catches one that has finished and
    // whose result is waiting in the event queue. A result of generation 4 that arrives during
    // generation 5 is dropped.
    ++m_generation;
    const QString rule = ruleField->text();
    const bool merge = mergeBox->isChecked();
    const bool named = namedBox->isChecked();
    // The default rules are the program's own and read each line once: they run here. A rule
    // of the user's is checked here and run on a thread of its own, so that the window and
    // Esc stay alive however long it takes, until its work runs out.
    if (rule.isEmpty()) {
        ShowDefaults(core::FindBookHeadings(m_text));
        return;
    }
    // A malformed rule is reported at once, without starting a thread.
    if (const core::RegexOutcome check = core::CheckRule(rule); !check.IsOk()) {
        Show({{}, {}, check, 0});
        return;
    }
    m_rows->Clear();
    // The rule has passed its check, so it can be applied before its preview arrives.
    applyButton->setEnabled(true);
    summary->setText(u"查找中…"_s);
    // Every run gets its own flag: setting a shared one back to false could revive the worker just
    // told to stop. The worker's copy of the pointer keeps the flag alive after m_stop lets go of
    // it.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    const int generation = m_generation;
    // Capturing the text by value shares its bytes instead of copying them, as QByteArray is
    // implicitly shared.
    QThread *worker = QThread::create([this, text = m_text, lines = m_lines, rule, merge, named, stop, generation] {
        core::RegexBudget budget(core::RegexBudget::DefaultUnits, stop.get());
        Preview preview = Find(text, *lines, rule, merge, named, &budget);
        if (preview.outcome.status == core::RegexStatus::Cancelled)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, preview = std::move(preview), generation] {
                if (generation == m_generation)
                    Show(preview);
            },
            Qt::QueuedConnection);
    });
    Start(worker);
}

void HeadingRulesDialog::Start(QThread *worker)
{
    m_workers.append(worker);
    // Connected before the start so that a thread that ends quickly is not missed. The worker
    // leaves the list before deleteLater, so the destructor cannot delete it again.
    connect(worker, &QThread::finished, this, [this, worker] {
        m_workers.removeOne(worker);
        worker->deleteLater();
    });
    worker->start();
}

void HeadingRulesDialog::CountPresets()
{
    // Each preset reads the whole book: a book of a million chapters took seconds for the six
    // before the workbench showed. They are counted on a thread of their own, each count shown
    // as it comes; a click on a preset does not wait for its count.
    QThread *worker = QThread::create([this, text = m_text, stop = m_presetsStop] {
        const QStringList rules = PresetRules();
        for (qsizetype k = 0; k < rules.size(); ++k) {
            core::RegexOutcome outcome;
            // A new budget for each preset, so that a costly one leaves the next its full units;
            // the stop flag is common to all.
            core::RegexBudget budget(core::RegexBudget::DefaultUnits, stop.get());
            const qsizetype count = core::FindRuleHeadings(text, rules[k], &outcome, &budget).size();
            if (outcome.status == core::RegexStatus::Cancelled)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, k, count] {
                    // Row 0 holds the default rules, so preset 0 stands in row 1.
                    QListWidgetItem *item = presets->item(int(k) + 1);
                    item->setText(item->data(Qt::UserRole).toString() + u"  "_s + QString::number(count) + u" 章"_s);
                },
                Qt::QueuedConnection);
        }
    });
    Start(worker);
}

void HeadingRulesDialog::ShowDefaults(QList<core::Heading> headings)
{
    // The list before is dropped first: a book's chapters are held once at a time.
    m_rows->Clear();
    Show(PreviewOf(m_text, *m_lines, std::move(headings), mergeBox->isChecked(), namedBox->isChecked()));
}

void HeadingRulesDialog::Show(const Preview &found)
{
    m_rows->Clear();
    const QString rule = ruleField->text();
    const QString defaults = u"默认规则找到 "_s + QString::number(m_defaultCount) + u" 章"_s;
    // A rule that failed cannot be applied; the early returns below leave the list empty.
    applyButton->setEnabled(found.outcome.IsOk());
    // Tested before the general failure, which would otherwise take this case too.
    if (found.outcome.status == core::RegexStatus::TooComplex) {
        summary->setText(core::TooComplexMessage() + u"。"_s + defaults);
        return;
    }
    if (!found.outcome.IsOk()) {
        summary->setText(u"表达式有误："_s + found.outcome.reason + u"。"_s + defaults);
        return;
    }
    QList<RulePreviewModel::Volume> volumes;
    volumes.reserve(found.volumes.size());
    for (const core::Heading &line : found.volumes)
        volumes.append({line.start, VolumeTitle(line)});
    m_rows->SetRows(m_text, found.entries, volumes);
    const qsizetype groups = m_rows->GroupCount();
    chapters->setRootIsDecorated(groups > 0);
    // Right after the reset the view has not laid its rows out yet: expanding only marks the
    // groups, and the one layout that follows takes them in, however many there are.
    for (qsizetype group = 0; group < groups; ++group)
        chapters->expand(m_rows->GroupIndex(group));
    // An entry counts once, however many flags it has.
    const qsizetype flagged = std::count_if(found.entries.cbegin(), found.entries.cend(),
                                            [](const core::TocEntry &entry) { return !entry.flags.isEmpty(); });
    const QString volumeCount = groups == 0 ? QString() : QString::number(groups) + u" 卷，"_s;
    // A rule giving 12 chapters in 2 volumes, 3 of them flagged, reads "此规则：12 章，2 卷，3 章有标记。",
    // followed by the default rules' count for comparison. Without volumes the 卷 part is left out.
    summary->setText((rule.isEmpty() ? u"默认规则："_s : u"此规则："_s) + QString::number(found.entries.size()) + u" 章，"_s
                     + volumeCount + QString::number(flagged) + u" 章有标记。"_s + (rule.isEmpty() ? QString() : defaults)
                     + (found.namedInside > 0 ? u"有 %1 处序、楔子、尾声或番外夹在章内，可勾选“也把序、楔子、尾声、番外当作标题”。"_s.arg(found.namedInside)
                                              : QString()));
}

void HeadingRulesDialog::ShowSpot(qsizetype start)
{
    // Near the end of the book the piece is shorter: 500 bytes from the end, it is 500 bytes and
    // not 2048.
    const QByteArrayView spot = QByteArrayView(m_text).sliced(start, qMin(PreviewBytes, m_text.size() - start));
    preview->setPlainText(core::FromGbk(spot));
}

} // namespace shell
