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

// A line the fallback rules take as a heading, with the kind of heading it is.
struct HeadingCandidate
{
    Heading heading;
    int kind = 0;
};

// Every heading line of the text any fallback rule takes, in order.
QList<HeadingCandidate> FindHeadingCandidates(QByteArrayView text);

// The candidates FindHeadingCandidates gives whose kind counts volumes (IsVolumeHeading),
// found at a fraction of the cost: only lines whose first non-blank bytes can start one are
// judged.
QList<HeadingCandidate> FindVolumeCandidates(QByteArrayView text);
// The same found without AVX2 (16 bytes at a time with SSE2, else a byte at a time), as on
// a processor that lacks it; FindVolumeCandidates takes the wider way where it can.
QList<HeadingCandidate> FindVolumeCandidatesNarrow(QByteArrayView text);

// Whether a candidate's kind is that of a named heading (序, 楔子, 尾声, 番外…), as opposed
// to one with a number.
bool IsNamedHeading(int kind);

// Whether a candidate's kind counts volumes: 第N卷/集/部/篇, 卷N, "Volume N".
bool IsVolumeHeading(int kind);

// The volume lines of the text (第N卷/集/部/篇, 卷N, "Volume N" on a short line) that are no
// heading themselves and stand before a heading, which is the first chapter of the volume.
// The built-in rules never make them chapters in a book that has chapters (two or more
// 章/回/节/Chapter headings); they stay in the text where they stand and group the chapters.
QList<Heading> FindVolumeLines(QByteArrayView text, const QList<Heading> &headings);

// The named heading lines of the text (序, 序章, 序言, 楔子, 引子, 前言, 尾声, 后记, 番外…,
// 完本感言, 上架感言, alone on a short line or with a short title), in order.
QList<Heading> FindNamedHeadings(QByteArrayView text);

// The headings with the text's named heading lines added in their places (a line already
// among them stands once): what the heading pattern or a rule of the user's gives when the
// reader asks for prologues, epilogues and extras as chapters too.
QList<Heading> WithNamedHeadings(QByteArrayView text, const QList<Heading> &headings);

// How many named heading lines stand inside a chapter (after the first heading, and not
// headings themselves): where there are some, asking for them as chapters helps.
qsizetype NamedLinesInsideChapters(QByteArrayView text, const QList<Heading> &headings);

// The lines of a text that do not depend on the rule it is split by: its named heading lines
// (FindNamedHeadings) and every volume line (FindVolumeCandidates). Found once, they serve
// each rule tried on the same text through the three calls below, which give what
// FindVolumeLines, WithNamedHeadings and NamedLinesInsideChapters give for the text. The
// headings are in text order, as every list of them is; their lines are looked up by
// bisection, so a call costs little more than the rule-free lines however many headings there
// are.
struct RuleFreeLines
{
    QList<Heading> named;
    QList<Heading> volumes;
};
RuleFreeLines FindRuleFreeLines(QByteArrayView text);
QList<Heading> VolumeLinesAmong(const RuleFreeLines &lines, const QList<Heading> &headings);
QList<Heading> WithNamedLines(const RuleFreeLines &lines, const QList<Heading> &headings);
qsizetype NamedLinesInside(const RuleFreeLines &lines, const QList<Heading> &headings);

// The positions in kinds (the kind of every candidate, in order) of the candidates the
// fallback rules keep, before headings written twice are made one.
QList<qsizetype> KeptCandidates(const QList<int> &kinds);

// Whether a book is split at the fallback headings rather than at the heading pattern's, as
// FindBookHeadings says.
bool PrefersFallback(const QList<Heading> &pattern, const QList<Heading> &fallback);
// Whether PrefersFallback can say yes to lists of these sizes at all.
bool MayPreferFallback(qsizetype patternCount, qsizetype fallbackCount);

// The heading line without blanks (ASCII and full-width), so that the same heading written
// once with and once without a space compares equal.
QByteArray SqueezedHeading(QByteArrayView line);

// The headings a book is split at: those of the heading pattern, unless the pattern finds
// none, or finds fewer than half as many as the fallback rules and every one of its heading
// lines is also one of theirs; then those of the fallback rules.
QList<Heading> FindBookHeadings(QByteArrayView text);

// The headings with every heading written twice in a row (the same line again, blanks aside,
// or a line with the same number of the same unit, after nothing but blank lines) made one:
// the chapter starts at the first of the two, whose line is its title.
QList<Heading> MergeRepeatedHeadings(QByteArrayView text, const QList<Heading> &headings);

} // namespace core
