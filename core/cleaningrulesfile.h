#pragma once

#include "cleaningrules.h"
#include "inidocument.h"
#include "inifile.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace core {

// Where cleaning rules are kept: a book's own in "净化规则.ini" in its cache folder (not a
// ".txt", so never taken for a chapter file), those for every book in a section of
// Configure.ini. Either way a section holds "规则数" = n and, for k = 1 … n, "规则_k" = the
// expression and "替换_k" = its replacement (GBK; empty deletes). A file or section without
// them holds no rules; a count that is no plain number, or a rule whose key is missing or
// whose expression is empty, is left out.

// The file of a book's own rules, in its cache folder (ending in "/").
QString BookCleaningFile(const QString &bookDir);

// The rules kept in the section of the INI file.
QList<CleaningRule> ReadCleaningRules(const QString &iniFile, QByteArrayView section);
QList<CleaningRule> ReadCleaningRules(const IniDocument &ini, QByteArrayView section);

// Keeps the rules in the section of the INI file in one replacement of the file (under its
// lock); keys of rules beyond the count are emptied. False when the file could not be
// written or a rule is too long for it.
bool KeepCleaningRules(const QString &iniFile, QByteArrayView section, const QList<CleaningRule> &rules);
// The entries that keep the rules, made from what the file holds now.
QList<IniEntry> CleaningRuleEntries(const IniDocument &now, QByteArrayView section, const QList<CleaningRule> &rules);

// Rules for the site lines web novels carry, offered ready and used only when chosen:
// "-----更多TXT电子书下载…", "本章未完，请翻页", "手机用户请浏览…阅读".
QList<CleaningRule> ReadyCleaningRules();

} // namespace core
