/*
 * Turns lists of cleaning rules into numbered INI entries and back. Reading takes the count first,
 * then looks up an expression and a replacement for each number; writing builds the same keys, so
 * both sides share the key helpers. Expressions are converted between GBK and text, while
 * replacements stay GBK bytes throughout.
 */
#include "cleaningrulesfile.h"

#include "codepage.h"
#include "fileio.h"
#include "inidocument.h"
#include "inifile.h"
#include "numbertext.h"

namespace core {

using namespace Qt::StringLiterals;

namespace {

QByteArray CountKey()
{
    return Gbk(u"规则数");
}

QByteArray RuleKey(qsizetype k)
{
    return Gbk(u"规则_") + QByteArray::number(k);
}

QByteArray ReplacementKey(qsizetype k)
{
    return Gbk(u"替换_") + QByteArray::number(k);
}

// More rules than this in one place is a broken count, not a reader's list.
constexpr int MaxRules = 1000;

} // namespace

QString BookCleaningFile(const QString &bookDir)
{
    return bookDir + u"净化规则.ini"_s;
}

QList<CleaningRule> ReadCleaningRules(const QString &iniFile, QByteArrayView section)
{
    return ReadCleaningRules(IniDocument(ReadFileBytes(iniFile)), section);
}

QList<CleaningRule> ReadCleaningRules(const IniDocument &ini, QByteArrayView section)
{
    const auto text = [&](const QByteArray &key) { return ini.Value(section, key).value_or(QByteArray()); };
    // A missing count reads as empty text here, for which the fallback of 0 gives no rules.
    const int n = SettingInt(text(CountKey()), 0, 0, MaxRules);
    QList<CleaningRule> rules;
    for (int k = 1; k <= n; ++k) {
        const QByteArray pattern = text(RuleKey(k));
        // A skipped number leaves no gap in the list: with rule 2 empty, rule 3 comes back as the
        // second and is numbered 2 when next kept.
        if (!pattern.isEmpty())
            rules.append({FromGbk(pattern), text(ReplacementKey(k))});
    }
    return rules;
}

QList<IniEntry> CleaningRuleEntries(const IniDocument &now, QByteArrayView section, const QList<CleaningRule> &rules)
{
    const QByteArray name = section.toByteArray();
    QList<IniEntry> entries;
    entries.append({name, CountKey(), QByteArray::number(rules.size())});
    for (qsizetype k = 0; k < rules.size(); ++k) {
        entries.append({name, RuleKey(k + 1), IniQuoted(ToGbk(rules[k].pattern))});
        entries.append({name, ReplacementKey(k + 1), IniQuoted(rules[k].replacement)});
    }
    // Rules of a longer list kept before are emptied, so that no stale one comes back.
    for (qsizetype k = rules.size() + 1; now.Value(section, RuleKey(k)); ++k) {
        // With one rule kept over three, k runs 2 and 3 and stops at 4, whose key is absent.
        entries.append({name, RuleKey(k), QByteArray()});
        entries.append({name, ReplacementKey(k), QByteArray()});
    }
    return entries;
}

bool KeepCleaningRules(const QString &iniFile, QByteArrayView section, const QList<CleaningRule> &rules)
{
    // The entries are built inside the callback because the stale keys to empty depend on what the
    // file holds at that moment.
    return ChangeIniValues(iniFile, [&](const IniDocument &now) { return CleaningRuleEntries(now, section, rules); });
}

QList<CleaningRule> ReadyCleaningRules()
{
    return {
        {u"---+.*(?:更多|下载|TXT|txt).*$"_s, QByteArray()},
        {u"[（(]?本章未完[，,]?\\s*(?:请)?(?:点击下一页继续阅读|翻页)[）)]?"_s, QByteArray()},
        {u"手机用户请浏览.{0,40}?阅读[，。,.]?(?:更优质的阅读体验[。.]?)?"_s, QByteArray()},
    };
}

} // namespace core
