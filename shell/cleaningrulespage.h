#pragma once

#include "core/cleaningrules.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace shell {

// The cleaning rules (净化) of the open book, as a page of the heading-rules workbench: the
// rules with their replacement, whether each is for every book, and the number of its hits
// in this book; a rule chosen shows its hits in context, before and after. New rules are
// typed (expression and replacement) or taken from the ready ones, which are used only once
// chosen. Every change is applied at once: the book's rules and those for every book go to
// apply, which keeps them and shows the page again.
class CleaningRulesPage : public QWidget
{
    Q_OBJECT

public:
    using Apply = std::function<void(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook)>;

    // text: the book's text (GBK), for the hits; book and everyBook: the rules kept now.
    CleaningRulesPage(QByteArray text, const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook,
                      Apply apply, QWidget *parent);

    // The hits of a rule in the text, or why it cannot run; at most limit are kept (all are
    // counted).
    struct Hits
    {
        qsizetype count = 0;
        QList<core::CleaningHit> shown;
        core::RegexOutcome outcome;
    };
    static Hits FindHits(QByteArrayView text, const core::CleaningRule &rule, qsizetype limit);

    QLineEdit *patternField = nullptr;
    QLineEdit *replacementField = nullptr;
    QCheckBox *everyBookBox = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QListWidget *readyRules = nullptr;
    QTreeWidget *rules = nullptr;
    QPlainTextEdit *preview = nullptr;
    QLabel *summary = nullptr;

private:
    struct Entry
    {
        core::CleaningRule rule;
        bool everyBook = false;
    };
    void Add(const core::CleaningRule &rule, bool everyBook);
    void Fill();
    void ShowHits(int row);
    void Applied();

    QByteArray m_text;
    QList<Entry> m_entries;
    Apply m_apply;
};

} // namespace shell
