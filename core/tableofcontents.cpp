#include "tableofcontents.h"
#include "ruleheadingfinder.h"

#include "booksplitter.h"
#include "boundedregex.h"
#include "bytesearch.h"
#include "codepage.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>

namespace core {

using namespace Qt::StringLiterals;

namespace {

using Byte = unsigned char;

constexpr qsizetype MaxHeadingCharacters = 40;

// Characters in GBK text: every ASCII byte is one, every other byte half of one. Exact for
// GBK; a four-byte GB18030 character counts as two.
qsizetype CharacterCount(QByteArrayView bytes)
{
    return bytes.size() - CountHighBytes(bytes) / 2;
}

// The numbers of one unit seen so far, as runs of numbers that follow one another (first to
// last): a book's numbers mostly go up by one, so a million of them make a few runs, where a
// set of them would hold a million entries.
using NumberRuns = std::map<qint64, qint64>;

bool Holds(const NumberRuns &runs, qint64 number)
{
    const auto after = runs.upper_bound(number);
    return after != runs.begin() && std::prev(after)->second >= number;
}

void Add(NumberRuns &runs, qint64 number)
{
    auto after = runs.upper_bound(number);
    if (after != runs.begin()) {
        const auto before = std::prev(after);
        if (before->second >= number)
            return;
        if (before->second == number - 1) {
            before->second = number;
            // The gap to the next run closed: the two are one.
            if (after != runs.end() && after->first == number + 1) {
                before->second = after->second;
                runs.erase(after);
            }
            return;
        }
    }
    qint64 last = number;
    if (after != runs.end() && after->first == number + 1) {
        last = after->second;
        after = runs.erase(after);
    }
    runs.emplace_hint(after, number, last);
}

// The numbers seen so far and the last that was not seen before, each by its unit.
struct NumbersSeen
{
    QHash<QChar, qint64> last;
    QHash<QChar, NumberRuns> seen;
};

// The flag a heading's number earns after those seen (gap, duplicate, backwards; empty for
// none), which it then joins.
QString NumberFlag(const HeadingNumber &number, NumbersSeen &numbers)
{
    NumberRuns &seen = numbers.seen[number.unit];
    const auto previous = numbers.last.constFind(number.unit);
    const bool duplicate = Holds(seen, number.number);
    QString flag;
    if (duplicate)
        flag = u"duplicate"_s;
    else if (previous != numbers.last.cend() && number.number > *previous + 1)
        flag = u"gap"_s;
    else if (previous != numbers.last.cend() && number.number < *previous)
        flag = u"backwards"_s;
    // A number written again says nothing of the one that comes next.
    if (!duplicate)
        numbers.last[number.unit] = number.number;
    Add(seen, number.number);
    return flag;
}

// What the pattern [。！？!?]$ finds in a trimmed title, without running an expression for each.
bool EndsSentence(QStringView title)
{
    return !title.isEmpty() && QStringView(u"。！？!?").contains(title.back());
}

} // namespace

QList<QByteArray> RequiredLiterals(const QString &rule)
{
    QList<QByteArray> runs;
    QString run;
    int depth = 0;
    const auto finish = [&] {
        if (!run.isEmpty())
            runs.append(ToGbk(run));
        run.clear();
    };
    for (qsizetype i = 0; i < rule.size(); ++i) {
        const QChar c = rule[i];
        if (c == u'|' && depth == 0)
            return {};
        if (c == u'(') {
            finish();
            ++depth;
            continue;
        }
        if (c == u')') {
            --depth;
            // What a group holds may be optional or repeated; it starts no run.
            if (i + 1 < rule.size() && QStringView(u"?*{").contains(rule[i + 1]))
                ++i;
            continue;
        }
        if (depth > 0)
            continue;
        if (c == u'[') {
            finish();
            while (i < rule.size() && rule[i] != u']')
                i += rule[i] == u'\\' ? 2 : 1;
            continue;
        }
        QChar literal = c;
        if (c == u'\\') {
            if (i + 1 >= rule.size() || rule[i + 1].isLetterOrNumber()) {
                finish();
                ++i;
                continue;
            }
            literal = rule[++i];
        } else if (QStringView(u".^$+").contains(c)) {
            finish();
            continue;
        } else if (QStringView(u"?*{").contains(c)) {
            // The character before is optional: the run ends before it.
            if (!run.isEmpty())
                run.chop(1);
            finish();
            if (c == u'{')
                while (i < rule.size() && rule[i] != u'}')
                    ++i;
            continue;
        }
        // Letters match either case (Latin, full-width, Greek, Roman numerals…), which the
        // byte search would not.
        if (literal.toLower() != literal || literal.toUpper() != literal) {
            finish();
            continue;
        }
        run += literal;
    }
    finish();
    return runs;
}

QByteArray RequiredLiteral(const QString &rule)
{
    QByteArray best;
    for (const QByteArray &run : RequiredLiterals(rule)) {
        if (run.size() > best.size())
            best = run;
    }
    return best;
}

bool HoldsEvery(QByteArrayView line, const QList<QByteArray> &literals)
{
    return std::all_of(literals.cbegin(), literals.cend(), [line](const QByteArray &literal) {
        return FindBytes(line.data(), line.data() + line.size(), literal) != nullptr;
    });
}

RegexOutcome CheckRule(const QString &rule)
{
    return BoundedRegex(rule, true).Compiled();
}

QList<Heading> FindRuleHeadings(QByteArrayView text, const QString &rule, RegexOutcome *outcome, RegexBudget *budget)
{
    RegexOutcome ignored;
    RegexBudget ownBudget;
    return RuleHeadingFinder(rule).Find(text, outcome ? *outcome : ignored, budget ? *budget : ownBudget);
}

QByteArrayView TocTitle(QByteArrayView text, qsizetype start)
{
    const QByteArrayView title = text.sliced(start, qMin(MaxTitleBytes, text.size() - start));
    const auto end = std::find_if(title.cbegin(), title.cend(), [](char c) { return c == '\n' || c == '\r'; });
    return title.first(end - title.cbegin());
}

QList<TocEntry> TableOfContents(QByteArrayView text, const QList<Heading> &headings, TocParts parts)
{
    QList<TocEntry> entries;
    entries.reserve(headings.size());
    NumbersSeen numbers;
    HeadingNumber previousNumber;
    QByteArrayView previousTitle;
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const Heading &heading = headings[k];
        const qsizetype next = k + 1 < headings.size() ? headings[k + 1].start : text.size();
        TocEntry entry;
        const QByteArrayView title = TocTitle(text, heading.start);
        if (parts.titles)
            entry.title = title.toByteArray();
        entry.start = heading.start;
        entry.bytes = next - heading.start;
        const QByteArrayView chapter = text.sliced(heading.start, entry.bytes);
        entry.characters = parts.characters ? CharacterCount(chapter) : 0;
        const LineSpan line = LineFrom(chapter, 0);
        const QByteArrayView body = chapter.sliced(line.next);
        if (IsBlankText(body))
            entry.flags << u"empty"_s;
        const QString titleText = FromGbk(title).trimmed();
        const HeadingNumber number = NumberOfHeading(titleText);
        if (k > 0 && entries.back().flags.contains(u"empty"_s)
            && (previousTitle == title || (number.IsNumbered() && number == previousNumber)))
            entry.flags << u"repeated"_s;
        previousNumber = number;
        previousTitle = title;
        if (number.IsNumbered() && !entry.flags.contains(u"repeated"_s)) {
            if (const QString flag = NumberFlag(number, numbers); !flag.isEmpty())
                entry.flags << flag;
        }
        if (titleText.size() > MaxHeadingCharacters || EndsSentence(titleText))
            entry.flags << u"prose"_s;
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace core
