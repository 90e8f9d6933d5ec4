#include "headingrules.h"

#include "codepage.h"
#include "headingnumber.h"
#include "linewalker.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>

namespace core {

using namespace Qt::StringLiterals;

namespace {

using Byte = unsigned char;

// The seven number words, then "Chapter N"; a named heading (楔子 and the like) has kind
// Named; 卷N and "Volume N" have kind VolumeWord.
constexpr int English = 7;
constexpr int Named = 8;
constexpr int VolumeWord = 9;
constexpr int Kinds = 10;

// 卷集部篇 count volumes, 章回节 and "Chapter" chapters.
bool CountsVolumes(int kind)
{
    return (kind >= 3 && kind <= 6) || kind == VolumeWord;
}

bool CountsChapters(int kind)
{
    return kind <= 2 || kind == English;
}

// Longer heading lines are prose. Counted in characters, after the leading blanks.
constexpr qsizetype MaxHeadingChars = 40;
// A title that follows the number word without a blank must be shorter still.
constexpr qsizetype MaxDirectTitleChars = 20;
// Lines whose bytes exceed this are too long to be headings whatever they hold.
constexpr qsizetype MaxHeadingBytes = 4 * MaxHeadingChars;

using Candidate = HeadingCandidate;

// 第N章 and its kin, bare or in 【】〔〕「」[] brackets; the title follows after blanks or after
// one of ：:·．、 (group 2), or directly (group 3).
const QRegularExpression &NumberedExpression()
{
    static const QRegularExpression expression(
        u"^[【〔「\\[]?第[0-9０-９零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]+([章回节卷集部篇])[】〕」\\]]?"
        u"(?:([ \\t\\x{3000}]+.*|[：:·．、][ \\t\\x{3000}]*.*)|(.*))$"_s);
    return expression;
}

// "Chapter 12", "CHAPTER XII", with a title after blanks, ":" or ".".
const QRegularExpression &EnglishExpression()
{
    static const QRegularExpression expression(u"^chapter\\s*(?:[0-9]+|[ivxlcdm]+)\\b(?:[ \\t:.].*)?$"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// 序章, 楔子, 尾声, 番外三, 完本感言 and their kin, alone or with a title; 序 alone or with a
// title after a blank or a colon only, since many lines of prose start with it.
const QRegularExpression &NamedExpression()
{
    static const QRegularExpression expression(
        u"^(?:(?:序章|楔子|引子|序言|前言|尾声|后记|番外|完本感言|上架感言)(?:([ \\t\\x{3000}：:]+.*)|(.*))"
        u"|序(?:[ \\t\\x{3000}：:]+.*)?)$"_s);
    return expression;
}

// 卷三 风起, 卷十二, "Volume 2", "Vol. IV: Title".
const QRegularExpression &VolumeExpression()
{
    static const QRegularExpression expression(
        u"^(?:卷[0-9０-９零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟]+(?:[ \\t\\x{3000}：:·].*)?"
        u"|(?i:volume|vol\\.)\\s*(?:[0-9]+|(?i:[ivxlcdm]+))\\b(?:[ \\t:.].*)?)$"_s);
    return expression;
}

// The kind of heading the line holds (the line starts at its first non-blank character and
// has no line end), or -1 when it holds none.
int HeadingKind(const QString &line)
{
    if (line.size() > MaxHeadingChars)
        return -1;
    const auto directTitleOk = [](const QString &title) {
        static const QRegularExpression sentence(u"[。！？，；：、“”]"_s);
        return title.size() <= MaxDirectTitleChars && !title.contains(sentence);
    };
    if (const auto match = NumberedExpression().match(line); match.hasMatch()) {
        if (match.capturedLength(3) > 0 && !directTitleOk(match.captured(3)))
            return -1;
        return int(u"章回节卷集部篇"_s.indexOf(match.captured(1)));
    }
    if (EnglishExpression().match(line).hasMatch())
        return English;
    if (const auto match = NamedExpression().match(line); match.hasMatch()) {
        if (match.capturedLength(2) > 0 && !directTitleOk(match.captured(2)))
            return -1;
        return Named;
    }
    if (VolumeExpression().match(line).hasMatch())
        return VolumeWord;
    return -1;
}

// Whether the first bytes can start a heading: 第, or the first character of a named one.
bool MayStartHeading(const Byte *p, const Byte *end)
{
    static const std::array<QByteArray, 14> starts = {Gbk(u"第"), Gbk(u"序"), Gbk(u"楔"), Gbk(u"引"),
                                                      Gbk(u"前"), Gbk(u"尾"), Gbk(u"后"), Gbk(u"番"),
                                                      Gbk(u"完"), Gbk(u"上"), Gbk(u"卷"), Gbk(u"【"),
                                                      Gbk(u"〔"), Gbk(u"「")};
    // Most lines start with a byte no heading starts with; one look at a table turns them away.
    static const std::array<bool, 256> firstBytes = [] {
        std::array<bool, 256> table{};
        for (const char c : {'[', 'C', 'c', 'V', 'v'})
            table[Byte(c)] = true;
        for (const QByteArray &start : starts)
            table[Byte(start[0])] = true;
        return table;
    }();
    if (end - p < 2 || !firstBytes[*p])
        return false;
    if (*p == '[' || *p == 'C' || *p == 'c' || *p == 'V' || *p == 'v')
        return true;
    for (const QByteArray &start : starts) {
        if (p[0] == Byte(start[0]) && p[1] == Byte(start[1]))
            return true;
    }
    return false;
}

QList<Candidate> FindCandidates(QByteArrayView text)
{
    QList<Candidate> candidates;
    const auto *begin = reinterpret_cast<const Byte *>(text.data());
    LineWalker lines(text);
    qsizetype lineStart = 0;
    qsizetype lineStop = 0;
    while (lines.Next(&lineStart, &lineStop)) {
        const Byte *lineEnd = begin + lineStop;
        const Byte *p = begin + lineStart;
        while (p < lineEnd && (*p == ' ' || *p == '\t' || (*p == 0xA1 && p + 1 < lineEnd && p[1] == 0xA1)))
            p += *p == 0xA1 ? 2 : 1;
        const Byte *titleEnd = lineEnd;
        if (titleEnd - p <= MaxHeadingBytes && MayStartHeading(p, titleEnd)) {
            const int kind = HeadingKind(FromGbk(QByteArrayView(p, titleEnd - p)));
            if (kind >= 0)
                candidates.append({{p - begin, titleEnd - begin}, kind});
        }
    }
    return candidates;
}

// Whether the two bytes at p can start a volume heading, alone or after an opening bracket:
// 第 (第N卷), 卷 (卷N), V or v (Volume N), 【 〔 「 [.
bool MayStartVolume(const Byte *p, const Byte *end)
{
    if (end - p < 2)
        return false;
    const Byte a = p[0];
    const Byte b = p[1];
    return (a == 0xB5 && b == 0xDA) || (a == 0xBE && b == 0xED) || (a | 0x20) == 'v' || a == '['
           || (a == 0xA1 && (b == 0xBE || b == 0xB2 || b == 0xB8));
}

// The first character of the line that starts at lineStart, after its blanks.
qsizetype AfterBlanks(const Byte *data, qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype p = lineStart;
    while (p < lineEnd && (data[p] == ' ' || data[p] == '\t' || (data[p] == 0xA1 && p + 1 < lineEnd && data[p + 1] == 0xA1)))
        p += data[p] == 0xA1 ? 2 : 1;
    return p;
}

} // namespace

QByteArray SqueezedHeading(QByteArrayView line)
{
    QByteArray squeezed;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto c = static_cast<Byte>(line[i]);
        if (c == 0xA1 && i + 1 < line.size() && static_cast<Byte>(line[i + 1]) == 0xA1) {
            ++i;
            continue;
        }
        if (c != ' ' && c != '\t')
            squeezed += char(c);
    }
    return squeezed;
}

QList<HeadingCandidate> FindHeadingCandidates(QByteArrayView text)
{
    return FindCandidates(text);
}

QList<HeadingCandidate> FindVolumeCandidates(QByteArrayView text)
{
    QList<Candidate> candidates;
    const auto *data = reinterpret_cast<const Byte *>(text.data());
    LineWalker lines(text);
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0;
    while (lines.Next(&lineStart, &lineEnd)) {
        const qsizetype at = AfterBlanks(data, lineStart, lineEnd);
        if (!MayStartVolume(data + at, data + lineEnd) || lineEnd - at > MaxHeadingBytes)
            continue;
        const int kind = HeadingKind(FromGbk(text.sliced(at, lineEnd - at)));
        if (CountsVolumes(kind))
            candidates.append({{at, lineEnd}, kind});
    }
    return candidates;
}

bool IsNamedHeading(int kind)
{
    return kind == Named;
}

bool IsVolumeHeading(int kind)
{
    return CountsVolumes(kind);
}

QList<Heading> FindVolumeLines(QByteArrayView text, const QList<Heading> &headings)
{
    RuleFreeLines lines;
    for (const HeadingCandidate &candidate : FindVolumeCandidates(text))
        lines.volumes.append(candidate.heading);
    return VolumeLinesAmong(lines, headings);
}

RuleFreeLines FindRuleFreeLines(QByteArrayView text)
{
    RuleFreeLines lines;
    lines.named = FindNamedHeadings(text);
    for (const HeadingCandidate &candidate : FindVolumeCandidates(text))
        lines.volumes.append(candidate.heading);
    return lines;
}

QList<Heading> VolumeLinesAmong(const RuleFreeLines &lines, const QList<Heading> &headings)
{
    QSet<qsizetype> headingLines;
    for (const Heading &heading : headings)
        headingLines.insert(heading.titleEnd);
    QList<Heading> volumes;
    for (const Heading &line : lines.volumes) {
        if (!headingLines.contains(line.titleEnd) && !headings.isEmpty() && headings.back().start > line.start)
            volumes.append(line);
    }
    return volumes;
}

QList<Heading> FindNamedHeadings(QByteArrayView text)
{
    QList<Heading> named;
    for (const Candidate &candidate : FindCandidates(text)) {
        if (candidate.kind == Named)
            named.append(candidate.heading);
    }
    return named;
}

QList<Heading> WithNamedHeadings(QByteArrayView text, const QList<Heading> &headings)
{
    return WithNamedLines({FindNamedHeadings(text), {}}, headings);
}

QList<Heading> WithNamedLines(const RuleFreeLines &lines, const QList<Heading> &headings)
{
    const QList<Heading> &named = lines.named;
    QList<Heading> all;
    all.reserve(headings.size() + named.size());
    std::merge(headings.cbegin(), headings.cend(), named.cbegin(), named.cend(), std::back_inserter(all),
               [](const Heading &a, const Heading &b) { return a.start < b.start; });
    // A line both found stands once.
    all.erase(std::unique(all.begin(), all.end(), [](const Heading &a, const Heading &b) { return a.titleEnd == b.titleEnd; }),
              all.end());
    return all;
}

qsizetype NamedLinesInsideChapters(QByteArrayView text, const QList<Heading> &headings)
{
    if (headings.isEmpty())
        return 0;
    return NamedLinesInside({FindNamedHeadings(text), {}}, headings);
}

qsizetype NamedLinesInside(const RuleFreeLines &found, const QList<Heading> &headings)
{
    if (headings.isEmpty())
        return 0;
    QSet<qsizetype> lines;
    for (const Heading &heading : headings)
        lines.insert(heading.titleEnd);
    qsizetype inside = 0;
    for (const Heading &named : found.named) {
        if (named.start > headings.front().start && !lines.contains(named.titleEnd))
            ++inside;
    }
    return inside;
}

QList<Heading> MergeRepeatedHeadings(QByteArrayView text, const QList<Heading> &headings)
{
    QList<Heading> merged;
    for (const Heading &heading : headings) {
        if (!merged.isEmpty()) {
            const Heading &previous = merged.back();
            const QByteArrayView between = text.sliced(previous.titleEnd, heading.start - previous.titleEnd);
            const QByteArrayView before = text.sliced(previous.start, previous.titleEnd - previous.start);
            const QByteArrayView now = text.sliced(heading.start, heading.titleEnd - heading.start);
            if (IsBlankText(between)
                && (SqueezedHeading(before) == SqueezedHeading(now) || SameHeadingNumber(before, now)))
                continue;
        }
        merged.append(heading);
    }
    return merged;
}

bool VolumesApart(const QList<int> &kinds)
{
    return std::count_if(kinds.cbegin(), kinds.cend(), CountsChapters) >= 2;
}

QList<qsizetype> KeptCandidates(const QList<int> &kinds)
{
    // A book with chapters keeps its volume lines apart: they are groups, not chapters.
    const bool volumesApart = VolumesApart(kinds);
    const auto counted = [volumesApart](int kind) { return !(volumesApart && CountsVolumes(kind)); };
    std::array<qsizetype, Kinds> counts{};
    qsizetype all = 0;
    for (const int kind : kinds) {
        if (counted(kind)) {
            ++counts[size_t(kind)];
            ++all;
        }
    }
    // Rules 0..7: one number word (or "Chapter") each, with the named headings; rule 8:
    // everything.
    int best = -1;
    qsizetype bestCount = 0;
    for (int rule = 0; rule < Named; ++rule) {
        const qsizetype count = counts[size_t(rule)] + counts[Named];
        if (count > bestCount) {
            best = rule;
            bestCount = count;
        }
    }
    if (all > bestCount) {
        best = Named;
        bestCount = all;
    }
    QList<qsizetype> kept;
    if (bestCount < 2)
        return kept;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        if (counted(kinds[i]) && (best == Named || kinds[i] == best || kinds[i] == Named))
            kept.append(i);
    }
    return kept;
}

QList<Heading> FindFallbackHeadings(QByteArrayView text)
{
    const QList<Candidate> candidates = FindCandidates(text);
    QList<int> kinds;
    kinds.reserve(candidates.size());
    for (const Candidate &candidate : candidates)
        kinds.append(candidate.kind);
    QList<Heading> headings;
    for (const qsizetype i : KeptCandidates(kinds))
        headings.append(candidates[i].heading);
    return MergeRepeatedHeadings(text, headings);
}

bool PrefersFallback(const QList<Heading> &pattern, const QList<Heading> &fallback)
{
    if (pattern.isEmpty())
        return true;
    if (pattern.size() * 2 >= fallback.size())
        return false;
    // Headings are told apart by their line, and a line ends where its title ends.
    QSet<qsizetype> fallbackLines;
    for (const Heading &heading : fallback)
        fallbackLines.insert(heading.titleEnd);
    for (const Heading &heading : pattern) {
        if (!fallbackLines.contains(heading.titleEnd))
            return false;
    }
    return true;
}

QList<Heading> FindBookHeadings(QByteArrayView text)
{
    QList<Heading> pattern = FindPatternHeadings(text);
    QList<Heading> fallback = FindFallbackHeadings(text);
    return PrefersFallback(pattern, fallback) ? fallback : pattern;
}

} // namespace core
