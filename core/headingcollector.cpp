#include "headingcollector.h"

#include "booksplitter.h"
#include "codepage.h"
#include "headingnumber.h"
#include "headingrules.h"
#include "ruleheadingfinder.h"
#include "tableofcontents.h"

#include <xxhash.h>

#include <algorithm>
#include <optional>
#include <iterator>

namespace core {
namespace {

bool IsBlankByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Where the run of blanks (IsBlankText's: ASCII blanks and the full-width space A1A1) that
// ends at end begins. Walked backwards, so it costs the length of the run alone; a run of
// A1 bytes pairs up from its end as from its start, since ASCII bytes stand on both sides.
qsizetype BlankRunStart(QByteArrayView text, qsizetype end)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    qsizetype p = end;
    while (p > 0) {
        if (IsBlankByte(bytes[p - 1]))
            --p;
        else if (p >= 2 && bytes[p - 1] == 0xA1 && bytes[p - 2] == 0xA1)
            p -= 2;
        else
            break;
    }
    return p;
}

// The line up to its first CR, and no longer than MaxTitleBytes, cut at a character boundary.
QByteArray TitleOf(QByteArrayView line)
{
    const qsizetype cr = line.indexOf('\r');
    if (cr >= 0)
        line.truncate(cr);
    const auto *begin = reinterpret_cast<const unsigned char *>(line.data());
    const auto *end = begin + line.size();
    const unsigned char *p = begin;
    while (p < end) {
        const int length = GbkCharLength(p, end);
        if (p + length - begin > MaxTitleBytes)
            break;
        p += length;
    }
    return line.first(p - begin).toByteArray();
}

QList<Heading> Plain(const QList<FoundHeading> &headings)
{
    QList<Heading> plain;
    plain.reserve(headings.size());
    for (const FoundHeading &heading : headings)
        plain.append({heading.start, heading.titleEnd});
    return plain;
}

// MergeRepeatedHeadings on what was kept of each heading.
QList<FoundHeading> Merged(const QList<FoundHeading> &headings)
{
    QList<FoundHeading> merged;
    merged.reserve(headings.size());
    for (const FoundHeading &heading : headings) {
        if (!merged.isEmpty() && RepeatsHeading(merged.back(), heading))
            continue;
        merged.append(heading);
    }
    return merged;
}

// The headings with the named ones among them, in order; a line in both stands once.
QList<FoundHeading> WithNamed(const QList<FoundHeading> &headings, const QList<FoundHeading> &named)
{
    QList<FoundHeading> all;
    all.reserve(headings.size() + named.size());
    std::merge(headings.cbegin(), headings.cend(), named.cbegin(), named.cend(), std::back_inserter(all),
               [](const FoundHeading &a, const FoundHeading &b) { return a.start < b.start; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const FoundHeading &a, const FoundHeading &b) { return a.titleEnd == b.titleEnd; }),
              all.end());
    return all;
}

} // namespace

// As MergeRepeatedHeadings tells it; the numbers are read only for a heading that follows
// another after blanks alone.
bool RepeatsHeading(const FoundHeading &before, const FoundHeading &heading)
{
    return heading.blankFrom <= before.titleEnd
           && (heading.squeezedLine == before.squeezedLine || SameHeadingNumber(before.title, heading.title));
}

HeadingCollector::HeadingCollector(const QString &rule, bool mergeRepeated, bool named)
    : m_rule(rule), m_ruleFinder(rule.isEmpty() ? nullptr : std::make_unique<RuleHeadingFinder>(rule)), m_merge(mergeRepeated),
      m_named(named)
{
}

HeadingCollector::~HeadingCollector() = default;
HeadingCollector::HeadingCollector(HeadingCollector &&) noexcept = default;
HeadingCollector &HeadingCollector::operator=(HeadingCollector &&) noexcept = default;

FoundHeading HeadingCollector::Found(QByteArrayView lines, qsizetype base, qsizetype start, qsizetype titleEnd) const
{
    FoundHeading found;
    found.start = base + start;
    found.titleEnd = base + titleEnd;
    const qsizetype blank = BlankRunStart(lines, start);
    found.blankFrom = blank == 0 ? m_blankFrom : base + blank;
    const QByteArrayView line = lines.sliced(start, qMax<qsizetype>(titleEnd - start, 0));
    const QByteArray squeezed = SqueezedHeading(line);
    found.squeezedLine = XXH3_64bits(squeezed.constData(), size_t(squeezed.size()));
    found.title = TitleOf(line);
    return found;
}

void HeadingCollector::AddLines(QByteArrayView lines, qsizetype base)
{
    if (lines.isEmpty())
        return;
    QList<Heading> matched;
    if (m_rule.isEmpty())
        matched = FindPatternHeadings(lines);
    else if (m_outcome.IsOk())
        matched = m_ruleFinder->Find(lines, m_outcome, m_budget);
    const qsizetype firstMatched = m_pattern.size();
    for (const Heading &heading : matched)
        m_pattern.append(Found(lines, base, heading.start, heading.titleEnd));
    if (!m_rule.isEmpty() && m_outcome.IsOk()) {
        // Without named headings only volume lines are wanted, which a far cheaper scan finds.
        for (const HeadingCandidate &candidate : m_named ? FindHeadingCandidates(lines) : FindVolumeCandidates(lines)) {
            const bool named = m_named && IsNamedHeading(candidate.kind);
            if (named || IsVolumeHeading(candidate.kind)) {
                FoundHeading found = Found(lines, base, candidate.heading.start, candidate.heading.titleEnd);
                (named ? m_namedLines : m_volumeLines).append(std::move(found));
            }
        }
    }
    if (m_rule.isEmpty()) {
        // Most headings are found by both: such a candidate is kept as the number of the
        // pattern's heading, which halves what a book of many chapters keeps.
        qsizetype same = firstMatched;
        for (const HeadingCandidate &candidate : FindHeadingCandidates(lines)) {
            const qsizetype start = base + candidate.heading.start;
            while (same < m_pattern.size() && m_pattern[same].start < start)
                ++same;
            const bool shared = same < m_pattern.size() && m_pattern[same].start == start
                                && m_pattern[same].titleEnd == base + candidate.heading.titleEnd;
            if (shared) {
                m_candidates.append(qint32(same));
            } else {
                m_ownCandidates.append(Found(lines, base, candidate.heading.start, candidate.heading.titleEnd));
                m_candidates.append(qint32(-m_ownCandidates.size()));
            }
            m_kinds.append(candidate.kind);
            if (IsVolumeHeading(candidate.kind))
                m_volumeLines.append(shared ? m_pattern[same] : m_ownCandidates.back());
        }
    }
    const qsizetype blank = BlankRunStart(lines, lines.size());
    m_blankFrom = blank == 0 ? m_blankFrom : base + blank;
}

QList<FoundHeading> HeadingCollector::Finish() const
{
    QList<FoundHeading> headings = m_pattern;
    if (m_rule.isEmpty()) {
        // The fallback rules keep no more lines than the candidates: when even those are too
        // few to be preferred, their headings are not made (for a book of many chapters, lists
        // of as many numbers).
        if (MayPreferFallback(m_pattern.size(), m_kinds.size())) {
            if (std::optional<QList<FoundHeading>> fallback = PreferredFallback())
                return std::move(*fallback);
        }
        if (m_named) {
            QList<FoundHeading> named;
            for (qsizetype i = 0; i < m_kinds.size(); ++i) {
                const qsizetype at = m_candidates[i];
                if (IsNamedHeading(m_kinds[i]))
                    named.append(at >= 0 ? m_pattern[at] : m_ownCandidates[-at - 1]);
            }
            headings = WithNamed(headings, named);
        }
    } else if (m_named) {
        headings = WithNamed(headings, m_namedLines);
    }
    return m_merge ? Merged(headings) : headings;
}

std::optional<QList<FoundHeading>> HeadingCollector::PreferredFallback() const
{
    const auto candidate = [this](qsizetype i) -> const FoundHeading & {
        const qsizetype at = m_candidates[i];
        return at >= 0 ? m_pattern[at] : m_ownCandidates[-at - 1];
    };
    // The fallback rules' headings, merged, as places among the candidates: they are made
    // into a list of their own only when the book is split at them.
    QList<qsizetype> kept;
    for (const qsizetype i : KeptCandidates(m_kinds)) {
        if (kept.isEmpty() || !RepeatsHeading(candidate(kept.back()), candidate(i)))
            kept.append(i);
    }
    const auto fallback = [&] {
        QList<FoundHeading> headings;
        headings.reserve(kept.size());
        for (const qsizetype i : kept)
            headings.append(candidate(i));
        return headings;
    };
    if (MayPreferFallback(m_pattern.size(), kept.size()) && PrefersFallback(Plain(m_pattern), Plain(fallback())))
        return m_merge ? Merged(fallback()) : fallback();
    return std::nullopt;
}

QList<FoundVolume> HeadingCollector::Volumes(const QList<FoundHeading> &headings) const
{
    QList<FoundVolume> volumes;
    qsizetype next = 0;
    for (const FoundHeading &line : m_volumeLines) {
        while (next < headings.size() && headings[next].start < line.start)
            ++next;
        if (next == headings.size())
            break;
        if (headings[next].start == line.start)
            continue;  // the line is a heading itself
        volumes.append({line, next});
    }
    return volumes;
}

} // namespace core
