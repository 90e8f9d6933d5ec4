#pragma once

#include "core/headingrules.h"
#include "core/regexbudget.h"
#include "core/regexoutcome.h"
#include "core/tableofcontents.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QThread;
class QTreeView;

namespace shell {

class RulePreviewModel;

// The heading-rules workbench for the open book: a field for a rule (a regular expression
// matched against each line), the chapter list it gives, live as the rule is typed (number,
// title, size in characters, flags; the volume lines that are no heading group the chapters
// they open as rows above them, as the chapter list will), the count the default rules give, and a preview of the
// spot a clicked row stands at. "应用" splits the book again by the rule, "默认" by the
// default rules; the book keeps the rule applied. A rule of the user's runs on a thread of its
// own with bounded work: a new keystroke or closing the dialog drops it, and one that runs out
// of work shows "表达式太复杂" instead of a list.
class HeadingRulesDialog : public QDialog
{
    Q_OBJECT

public:
    // The rule chosen, whether headings written twice are one, and whether 序, 楔子, 尾声,
    // 番外 lines are headings too: rule, merge, named.
    using Apply = std::function<void(const QString &, bool, bool)>;

    // text: the book's text (GBK); rule: the rule the book is split by (empty: the default
    // rules), merge whether it merges headings written twice and named whether it takes the
    // named heading lines too; apply: splits the book by a rule, an empty one meaning the
    // default rules. Where named lines stand inside chapters, the summary suggests namedBox.
    HeadingRulesDialog(QByteArray text, const QString &rule, bool merge, bool named, Apply apply, QWidget *parent);
    ~HeadingRulesDialog() override;

    // Built-in rules offered with the number of headings each finds in the book (counted on a
    // thread: a row shows "…" until its count comes); a click puts one into the field.
    static QStringList PresetRules();

    QLineEdit *ruleField = nullptr;
    QListWidget *presets = nullptr;
    QCheckBox *mergeBox = nullptr;
    QCheckBox *namedBox = nullptr;
    QLabel *summary = nullptr;
    // The chapters the rule gives (RulePreviewModel): volumes are rows holding theirs,
    // expanded; a row made current shows its spot in preview.
    QTreeView *chapters = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *defaultButton = nullptr;
    // The workbench's pages: the heading rules first; AddPage adds others (净化).
    QTabWidget *pages = nullptr;
    void AddPage(QWidget *page, const QString &title);

public Q_SLOTS:
    // Finds the headings of the rule in the field and fills the list; run a moment after each
    // keystroke. The list of a rule of the user's fills in when its thread is done.
    void Refresh();

private:
    struct Preview
    {
        QList<core::TocEntry> entries;
        QList<core::Heading> volumes;  // the volume lines that are no heading, in order
        core::RegexOutcome outcome;
        qsizetype namedInside = 0;  // named heading lines inside chapters, when not taken
    };
    // The preview of a rule of the user's (not empty), its work taken from the budget.
    static Preview Find(const QByteArray &text, const core::RuleFreeLines &lines, const QString &rule, bool merge,
                        bool named, core::RegexBudget *budget);
    static Preview PreviewOf(const QByteArray &text, const core::RuleFreeLines &lines, QList<core::Heading> headings,
                             bool merge, bool named);
    // Runs the worker, which the destructor waits for; it is dropped once it ends.
    void Start(QThread *worker);
    // Counts the headings of each preset on a thread, putting each count in its row.
    void CountPresets();
    // The preview of the default rules, whose headings are given.
    void ShowDefaults(QList<core::Heading> headings);
    void Show(const Preview &found);
    // A volume line's text, for its row.
    QByteArray VolumeTitle(const core::Heading &line) const;
    void ShowSpot(qsizetype start);

    QByteArray m_text;
    // The text's named and volume lines: the same whatever the rule, found once for every
    // keystroke (read by the preview threads, never changed).
    std::shared_ptr<const core::RuleFreeLines> m_lines;
    Apply m_apply;
    RulePreviewModel *m_rows = nullptr;
    int m_defaultCount = 0;
    QTimer m_refresh;
    std::shared_ptr<std::atomic_bool> m_stop;  // of the preview running, if one is
    std::shared_ptr<std::atomic_bool> m_presetsStop = std::make_shared<std::atomic_bool>(false);
    QList<QThread *> m_workers;                // previews whose threads have not ended
    int m_generation = 0;                      // of the rule shown; older previews are dropped
};

} // namespace shell
