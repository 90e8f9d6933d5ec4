#include "shownsearch.h"

#include "bytesearch.h"
#include "codepage.h"
#include "reflow.h"

#include <algorithm>
#include <iterator>

namespace core {

ShownSearch::ShownSearch(ShownForm form) : m_form(std::move(form))
{
    if (m_form.script)
        m_converter = std::make_unique<ScriptConverter>(*m_form.script);
    if (m_form.script && m_form.hidden.isEmpty() && m_form.cleaning.isEmpty() && m_converter->IsOpen())
        m_trace = std::make_unique<ConversionTrace>(*m_form.script);
}

ShownSearch::~ShownSearch() = default;

bool ShownSearch::NeedsShownForm(QByteArrayView page, const SearchQuery &query) const
{
    if (m_form.AsStored())
        return false;
    if (!m_form.hidden.isEmpty() || !m_form.cleaning.isEmpty() || query.regex || query.ignoreCase)
        return true;
    if (m_form.script && NeedsConversion(page, query))
        return true;
    if (!m_form.join)
        return false;
    // Joining takes out the blanks at a line's end and its break, and the next line starts
    // with no blank; a hit that spans a joined break leaves its tail at the start of a line.
    // Each tail is searched for after a line feed at memory speed.
    for (const Cut &cut : JoinedCuts(query.text)) {
        for (const char *from = page.data(), *end = page.data() + page.size();
             const char *found = FindBytes(from, end, cut.tail); from = found + 1) {
            if (CutEndsBefore(page, found - page.data(), cut.head))
                return true;
        }
    }
    return false;
}

bool ShownSearch::NeedsConversion(QByteArrayView page, const SearchQuery &query) const
{
    if (!m_trace)
        return true;
    if (m_tracedText != query.text) {
        m_traced = m_trace->For(query.text);
        m_tracedText = query.text;
    }
    return m_traced.NeedsConversion(page);
}

bool ShownSearch::OnlyJoins() const
{
    return m_form.join && m_form.hidden.isEmpty() && !m_form.script && m_form.cleaning.isEmpty();
}

bool ShownSearch::CutEndsBefore(QByteArrayView text, qsizetype at, const QByteArray &head)
{
    qsizetype end = at;
    if (end > 0 && text[end - 1] == '\r')
        --end;
    // The blanks joining takes out: spaces, tabs and full-width spaces.
    for (;;) {
        if (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        else if (end > 1 && text.sliced(end - 2, 2) == QByteArrayView("\xA1\xA1"))
            end -= 2;
        else
            break;
    }
    return text.first(end).endsWith(head);
}

QList<ShownSearch::Cut> ShownSearch::JoinedCuts(const QByteArray &text)
{
    QList<Cut> cuts;
    const auto *begin = reinterpret_cast<const unsigned char *>(text.constData());
    const auto *end = begin + text.size();
    if (begin == end)
        return cuts;
    for (const unsigned char *p = begin + GbkCharLength(begin, end); p < end; p += GbkCharLength(p, end))
        cuts.append({text.first(p - begin), '\n' + text.sliced(p - begin)});
    return cuts;
}

QList<TextHit> ShownSearch::Find(QByteArrayView page, const SearchQuery &query, RegexOutcome *outcome,
                                 RegexBudget *budget) const
{
    if (!NeedsShownForm(page, query))
        return FindInText(page, query, outcome, budget);
    if (m_trace && !m_form.join && !query.regex && !query.ignoreCase && !m_traced.Always())
        return FindConvertingLines(page, query, outcome, budget);
    DisplayOptions options;
    options.join = m_form.join;
    options.hidden = m_form.hidden.isEmpty() ? nullptr : &m_form.hidden;
    options.converter = m_converter.get();
    ShownText shown = ShowText(page.toByteArray(), options);
    if (!m_form.cleaning.isEmpty())
        CleanShown(shown, m_form.cleaning);
    QList<TextHit> hits = FindInText(shown.text, query, outcome, budget);
    // Back to the stored bytes: the hit's first byte and the byte after its last.
    for (TextHit &hit : hits) {
        const qsizetype start = shown.ToStored(hit.start);
        const qsizetype end = shown.ToStored(hit.start + hit.length);
        hit = {start, qMax<qsizetype>(0, end - start)};
    }
    return hits;
}

QList<TextHit> ShownSearch::FindConvertingLines(QByteArrayView page, const SearchQuery &query, RegexOutcome *outcome,
                                                RegexBudget *budget) const
{
    // The lines (cut after a line feed) that are converted, one after the other in `lines`;
    // starts[k] is where the k-th stands in the page, at[k] where in `lines`.
    QByteArray lines;
    QList<qsizetype> starts;
    QList<qsizetype> at;
    for (qsizetype start = 0; start < page.size();) {
        const qsizetype feed = page.indexOf('\n', start);
        const qsizetype end = feed < 0 ? page.size() : feed + 1;
        const QByteArrayView line = page.sliced(start, end - start);
        if (m_traced.NeedsConversion(line)) {
            starts.append(start);
            at.append(lines.size());
            lines += line;
        }
        start = end;
    }
    // A plain query holds no line feed, so no hit runs from one line into the next: the
    // stored hits on the lines left as they are stand, and those on converted lines go.
    const auto lineOf = [&starts, &at](qsizetype offset, bool inLines) {
        const QList<qsizetype> &from = inLines ? at : starts;
        return qsizetype(std::upper_bound(from.cbegin(), from.cend(), offset) - from.cbegin()) - 1;
    };
    const auto converted = [&](qsizetype offset) {
        const qsizetype k = lineOf(offset, false);
        return k >= 0 && offset < starts[k] + (k + 1 < at.size() ? at[k + 1] : lines.size()) - at[k];
    };
    QList<TextHit> hits;
    for (const TextHit &hit : FindInText(page, query, outcome, budget)) {
        if (!converted(hit.start))
            hits.append(hit);
    }
    if (lines.isEmpty() || (outcome && !outcome->IsOk()))
        return hits;
    DisplayOptions options;
    options.converter = m_converter.get();
    const ShownText shown = ShowText(lines, options);
    QList<TextHit> found;
    for (const TextHit &hit : FindInText(shown.text, query, outcome, budget)) {
        const qsizetype start = shown.ToStored(hit.start);
        const qsizetype end = shown.ToStored(hit.start + hit.length);
        const qsizetype k = qMax<qsizetype>(0, lineOf(start, true));
        found.append({starts[k] + start - at[k], qMax<qsizetype>(0, end - start)});
    }
    QList<TextHit> merged;
    merged.reserve(hits.size() + found.size());
    std::merge(hits.cbegin(), hits.cend(), found.cbegin(), found.cend(), std::back_inserter(merged),
               [](const TextHit &a, const TextHit &b) { return a.start < b.start; });
    return merged;
}

QList<TextHit> ShownSearch::Find(QByteArrayView before, QByteArrayView page, const SearchQuery &query,
                                 RegexOutcome *outcome, RegexBudget *budget) const
{
    if (before.isEmpty())
        return Find(page, query, outcome, budget);
    RegexOutcome ignored;
    RegexOutcome &result = outcome ? *outcome : ignored;
    QList<TextHit> hits = FindInText(before, query, &result, budget);
    if (!result.IsOk())
        return {};
    for (TextHit &hit : hits)
        hit.start -= before.size();
    hits += Find(page, query, &result, budget);
    return result.IsOk() ? hits : QList<TextHit>();
}

QByteArray VolumeOpening(const QList<QByteArray> &titles, QByteArrayView page)
{
    const QByteArray lineEnd = page.contains(QByteArrayView("\r\n")) ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray lines;
    for (const QByteArray &title : titles)
        lines += title + lineEnd;
    return lines.isEmpty() ? lines : lines + lineEnd;
}

} // namespace core
