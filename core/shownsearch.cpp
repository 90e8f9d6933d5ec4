#include "shownsearch.h"

#include "bytesearch.h"
#include "codepage.h"
#include "reflow.h"

namespace core {

ShownSearch::ShownSearch(ShownForm form) : m_form(std::move(form))
{
    if (m_form.script)
        m_converter = std::make_unique<ScriptConverter>(*m_form.script);
}

ShownSearch::~ShownSearch() = default;

bool ShownSearch::NeedsShownForm(QByteArrayView page, const SearchQuery &query) const
{
    if (m_form.AsStored())
        return false;
    if (!m_form.hidden.isEmpty() || m_form.script || !m_form.cleaning.isEmpty() || query.regex || query.ignoreCase)
        return true;
    // Joining takes out the blanks at a line's end and its break, and the next line starts
    // with no blank; a hit that spans a joined break leaves its tail at the start of a line.
    // Each tail is searched for after a line feed at memory speed.
    for (const QByteArray &cut : JoinedCuts(query.text)) {
        if (FindBytes(page.data(), page.data() + page.size(), cut))
            return true;
    }
    return false;
}

bool ShownSearch::OnlyJoins() const
{
    return m_form.join && m_form.hidden.isEmpty() && !m_form.script && m_form.cleaning.isEmpty();
}

QList<QByteArray> ShownSearch::JoinedCuts(const QByteArray &text)
{
    QList<QByteArray> cuts;
    const auto *begin = reinterpret_cast<const unsigned char *>(text.constData());
    const auto *end = begin + text.size();
    if (begin == end)
        return cuts;
    for (const unsigned char *p = begin + GbkCharLength(begin, end); p < end; p += GbkCharLength(p, end))
        cuts.append('\n' + text.sliced(p - begin));
    return cuts;
}

QList<TextHit> ShownSearch::Find(QByteArrayView page, const SearchQuery &query, RegexOutcome *outcome,
                                 RegexBudget *budget) const
{
    if (!NeedsShownForm(page, query))
        return FindInText(page, query, outcome, budget);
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

} // namespace core
