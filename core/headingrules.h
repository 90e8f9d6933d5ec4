#pragma once

#include "headingscanner.h"

#include <QByteArrayView>
#include <QList>

namespace core {

// Chapter headings of books whose headings the heading pattern misses ("第一章　序",
// "第九章大团圆", "第一回　…", "楔子"). A heading is a short line that starts, after blanks
// and full-width spaces, either with 第, a number (Arabic, full-width or Chinese numerals,
// the financial forms included) and one of 章回节卷集部篇, or with one of 序章 楔子 引子 序言
// 前言 尾声 后记 番外; then the line ends, or a blank and a title follow, or a short title
// follows directly. A heading starts at its first non-blank character.
//
// There is one rule per kind of number word (章, 回, …), each also taking the named headings,
// and one rule that takes all of them; the rule that finds the most headings is used (the
// narrower one on a tie), and only when it finds at least two. Returns none otherwise.
QList<Heading> FindFallbackHeadings(QByteArrayView text);

// The headings a book is split at: those of the heading pattern, unless the pattern finds
// none, or finds fewer than half as many as the fallback rules and every one of its heading
// lines is also one of theirs; then those of the fallback rules.
QList<Heading> FindBookHeadings(QByteArrayView text);

// The headings with every heading written twice in a row (the same line again, blanks aside,
// after nothing but blank lines) made one: the chapter starts at the first of the two.
QList<Heading> MergeRepeatedHeadings(QByteArrayView text, const QList<Heading> &headings);

} // namespace core
