#include "cleaningrulesfile.h"

#include "codepage.h"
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
    const QByteArray count = ReadIniText(iniFile, section, CountKey());
    const int n = SettingInt(count, 0, 0, MaxRules);
    QList<CleaningRule> rules;
    for (int k = 1; k <= n; ++k) {
        const QByteArray pattern = ReadIniText(iniFile, section, RuleKey(k));
        if (!pattern.isEmpty())
            rules.append({FromGbk(pattern), ReadIniText(iniFile, section, ReplacementKey(k))});
    }
    return rules;
}

bool KeepCleaningRules(const QString &iniFile, QByteArrayView section, const QList<CleaningRule> &rules)
{
    return ChangeIniValues(iniFile, [&](const IniDocument &now) {
        const QByteArray name = section.toByteArray();
        QList<IniEntry> entries;
        entries.append({name, CountKey(), QByteArray::number(rules.size())});
        for (qsizetype k = 0; k < rules.size(); ++k) {
            entries.append({name, RuleKey(k + 1), IniQuoted(ToGbk(rules[k].pattern))});
            entries.append({name, ReplacementKey(k + 1), IniQuoted(rules[k].replacement)});
        }
        // Rules of a longer list kept before are emptied, so that no stale one comes back.
        for (qsizetype k = rules.size() + 1; now.Value(section, RuleKey(k)); ++k) {
            entries.append({name, RuleKey(k), QByteArray()});
            entries.append({name, ReplacementKey(k), QByteArray()});
        }
        return entries;
    });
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
