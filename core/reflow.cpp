#include "reflow.h"

#include "codepage.h"

#include "bytesearch.h"
#include "headingrules.h"
#include "scriptconverter.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace core {
namespace {

using Byte = unsigned char;

struct Line
{
    qsizetype start = 0;    // first byte
    qsizetype content = 0;  // end of the line without its blanks at the end and its line break
    qsizetype end = 0;      // past the line break (or the text's end)
};

QList<Line> LinesOf(QByteArrayView text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype lf = text.indexOf('\n', start);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        qsizetype content = lf < 0 ? text.size() : lf;
        while (content > start && (text[content - 1] == '\r' || text[content - 1] == ' ' || text[content - 1] == '\t'))
            --content;
        while (content - 2 >= start && Byte(text[content - 2]) == 0xA1 && Byte(text[content - 1]) == 0xA1)
            content -= 2;
        lines.append({start, content, end});
        start = end;
    }
    return lines;
}

qsizetype WidthOf(QByteArrayView text, const Line &line);

// Whether the line's last character ends a sentence or closes a quote or bracket.
bool EndsSentence(QByteArrayView text, const Line &line)
{
    if (line.content == line.start)
        return true;
    // The last character, found by walking the line's characters from its start.
    const auto *begin = reinterpret_cast<const Byte *>(text.data());
    const Byte *p = begin + line.start;
    const Byte *const end = begin + line.content;
    const Byte *lastStart = p;
    while (p < end) {
        lastStart = p;
        p += GbkCharLength(p, end);
    }
    const QString last = FromGbk(QByteArrayView(lastStart, end - lastStart));
    if (last.isEmpty())
        return true;
    static const QString enders = QStringLiteral("。！？!?…”’」』）)】》〉〕］]｝}");
    return enders.contains(last.back());
}

bool StartsParagraph(QByteArrayView text, const Line &line)
{
    if (line.content == line.start)
        return true;
    const Byte c = Byte(text[line.start]);
    return c == ' ' || c == '\t' || (c == 0xA1 && line.start + 1 < text.size() && Byte(text[line.start + 1]) == 0xA1);
}

qsizetype WidthOf(QByteArrayView text, const Line &line)
{
    return FromGbk(text.sliced(line.start, line.content - line.start)).size();
}

// A line that is no prose and so is never joined to its neighbours: a separator (a run of
// three or more of -=*_~#—, perhaps with a site's words after it, as "-----更多TXT电子书下载"),
// a page number ("215", "Page 215", "第215页", "- 215 -", "Page" alone) or a site's line
// (an address: http, www., .com and the like).
bool IsNonProse(QByteArrayView text, const Line &line)
{
    static const QRegularExpression nonProse(
        QStringLiteral(u"^\\s*(?:\\d*\\s*[-=*_~#—－＝＊＿～＃]{3,}"
                       u"|(?:page|p\\.)?\\s*[-—]?\\s*\\d+\\s*[-—]?\\s*$|page\\s*$|第\\s*\\d+\\s*页\\s*$)"
                       u"|https?://|www\\.|\\.(?:com|net|org|cn|cc|la)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString content = FromGbk(text.sliced(line.start, line.content - line.start)).replace(u'\u3000', u' ');
    return nonProse.match(content).hasMatch();
}

// Which lines the heading rules take as headings (a 尾声 or a volume's line standing inside
// the page): no prose either, unless as wide as the lines cut at the column, which no heading
// is and a wrapped line that starts "第一回合" may be.
QList<bool> HeadingLines(QByteArrayView text, const QList<Line> &lines, qsizetype common)
{
    QList<bool> heading(lines.size(), false);
    qsizetype i = 0;
    for (const HeadingCandidate &candidate : FindHeadingCandidates(text)) {
        while (i < lines.size() && lines[i].end <= candidate.heading.start)
            ++i;
        if (i == lines.size())
            break;
        if (candidate.heading.start < lines[i].content && (common < 12 || WidthOf(text, lines[i]) < common - 2))
            heading[i] = true;
    }
    return heading;
}

// The most common width of the non-blank lines, the widest on a tie; 0 for none.
qsizetype CommonWidth(QByteArrayView text, const QList<Line> &lines)
{
    QHash<qsizetype, int> widths;
    for (const Line &line : lines) {
        if (line.content > line.start)
            ++widths[WidthOf(text, line)];
    }
    qsizetype common = 0;
    int most = 0;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() > common)) {
            common = it.key();
            most = it.value();
        }
    }
    return common;
}

} // namespace

namespace {

// The byte offset in `to` of the character whose index the byte offset `at` has in `from`.
qsizetype SameCharacter(QByteArrayView from, qsizetype at, QByteArrayView to)
{
    if (from.size() == to.size())
        return at;
    const auto walk = [](QByteArrayView bytes, qsizetype limit, qsizetype *characters, bool countBytes) {
        const auto *begin = reinterpret_cast<const Byte *>(bytes.data());
        const auto *end = begin + bytes.size();
        const Byte *p = begin;
        qsizetype n = 0;
        while (p < end && (countBytes ? p - begin < limit : n < limit)) {
            p += GbkCharLength(p, end);
            ++n;
        }
        *characters = n;
        return qsizetype(p - begin);
    };
    qsizetype characters = 0;
    walk(from, at, &characters, true);
    qsizetype ignored = 0;
    return walk(to, characters, &ignored, false);
}

} // namespace

namespace {

// Maps an offset from one side of the pieces (stored or shown) to the other.
qsizetype MapThroughPieces(const QList<ShownText::Piece> &pieces, qsizetype offset, QByteArrayView fromText,
                           qsizetype ShownText::Piece::*fromStart, qsizetype ShownText::Piece::*fromLength,
                           QByteArrayView toText, qsizetype ShownText::Piece::*toStart,
                           qsizetype ShownText::Piece::*toLength)
{
    const auto after = std::upper_bound(pieces.cbegin(), pieces.cend(), offset,
                                        [&](qsizetype o, const ShownText::Piece &piece) { return o < piece.*fromStart; });
    if (after == pieces.cbegin())
        return 0;
    const ShownText::Piece &piece = *(after - 1);
    if (offset >= piece.*fromStart + piece.*fromLength)
        return piece.*toStart + piece.*toLength;
    return piece.*toStart
           + SameCharacter(fromText.sliced(piece.*fromStart, piece.*fromLength), offset - piece.*fromStart,
                           toText.sliced(piece.*toStart, piece.*toLength));
}

} // namespace

qsizetype ShownText::FromStored(qsizetype offset) const
{
    // Before a window that is not the page's start stand no lines put before it: its start.
    offset -= storedBase;
    if (offset < 0)
        return qMax<qsizetype>(0, before + offset);
    return MapThroughPieces(pieces, offset, stored, &Piece::storedStart, &Piece::storedLength, text, &Piece::shownStart,
                            &Piece::shownLength);
}

qsizetype ShownText::ToStored(qsizetype offset) const
{
    return storedBase + MapThroughPieces(pieces, offset, text, &Piece::shownStart, &Piece::shownLength, stored, &Piece::storedStart,
                            &Piece::storedLength);
}

namespace {

// One rule's hits (as CleanText reports them) applied to the pieces: each piece is cut
// where hits start and end, the parts inside hits go, and the parts after a hit move by
// what the replacements before them added or took away.
void ApplyHits(ShownText &shown, const CleanedText &cleaned)
{
    struct Span
    {
        qsizetype start;  // in the text before cleaning
        qsizetype end;
        qsizetype delta;  // what the replacements up to and including this one added
    };
    QList<Span> spans;
    qsizetype delta = 0;
    for (const CleaningHit &hit : cleaned.hits) {
        const qsizetype start = hit.start - delta;
        delta += hit.after.size() - hit.before.size();
        spans.append({start, start + hit.before.size(), delta});
    }
    QList<ShownText::Piece> pieces;
    qsizetype next = 0;  // the first span that may still touch a piece
    for (const ShownText::Piece &piece : std::as_const(shown.pieces)) {
        qsizetype from = piece.shownStart;
        const qsizetype end = piece.shownStart + piece.shownLength;
        while (next < spans.size() && spans[next].end <= from)
            ++next;
        const auto add = [&](qsizetype a, qsizetype b, qsizetype shift) {
            if (b <= a)
                return;
            const qsizetype storedA = shown.ToStored(a);
            const qsizetype storedB = b == end ? piece.storedStart + piece.storedLength : shown.ToStored(b);
            pieces.append({storedA, storedB - storedA, a + shift, b - a});
        };
        qsizetype shift = next > 0 ? spans[next - 1].delta : 0;
        for (qsizetype s = next; s < spans.size() && spans[s].start < end; ++s) {
            add(from, qMin(spans[s].start, end), shift);
            from = qMax(from, spans[s].end);
            shift = spans[s].delta;
        }
        add(from, end, shift);
    }
    shown.pieces = pieces;
    shown.text = cleaned.text;
    shown.cleaned += cleaned.hits;
}

} // namespace

RegexOutcome CleanShown(ShownText &shown, const QList<CleaningRule> &rules)
{
    RegexBudget budget;
    for (int r = 0; r < rules.size(); ++r) {
        CleanedText cleaned = CleanText(shown.text, {rules[r]}, &budget);
        if (!cleaned.outcome.IsOk())
            return cleaned.outcome;
        for (CleaningHit &hit : cleaned.hits)
            hit.rule = r;
        if (!cleaned.hits.isEmpty())
            ApplyHits(shown, cleaned);
    }
    return {};
}

void PutBefore(ShownText &shown, const QByteArray &lines)
{
    shown.text.prepend(lines);
    shown.before += lines.size();
    for (ShownText::Piece &piece : shown.pieces)
        piece.shownStart += lines.size();
    for (CleaningHit &hit : shown.cleaned)
        hit.start += lines.size();
}

ShownText ShowText(const QByteArray &text, const DisplayOptions &options)
{
    ShownText shown;
    shown.stored = text;
    const QList<Line> lines = LinesOf(text);
    const qsizetype common = options.join ? CommonWidth(text, lines) : 0;
    const QList<bool> headingLines = options.join ? HeadingLines(text, lines, common) : QList<bool>();
    // First the parts of the stored text that stay, and whether each is a line's content.
    struct Part
    {
        qsizetype start;
        qsizetype length;
        bool content;
        QByteArray before = {};  // shown in front of the part, standing for no stored byte
        QByteArray after = {};
    };
    const QByteArray indent = options.indent > 0 ? QByteArray("\xA1\xA1").repeated(options.indent) : QByteArray();
    bool newLine = true;  // the next kept line starts a shown line
    bool heading = options.headingFirst;  // the next line with text is the heading
    QList<Part> parts;
    parts.reserve(lines.size() * 2);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (options.hidden && line.content > line.start) {
            const QByteArrayView content = QByteArrayView(text).sliced(line.start, line.content - line.start);
            if (options.hidden->contains(FoldedLine(content))) {
                shown.hiddenLines.append(content.toByteArray());
                continue;
            }
        }
        bool join = false;
        // The heading is a line of its own, whatever follows it.
        const bool isHeading = heading && line.content > line.start;
        if (options.join && !isHeading && i + 1 < lines.size()) {
            // A line cut at the column runs on even where it happens to end a sentence.
            const bool runsOn = !EndsSentence(text, line) || (common >= 12 && WidthOf(text, line) >= common - 2);
            join = runsOn && !StartsParagraph(text, lines[i + 1]) && !headingLines[i] && !headingLines[i + 1]
                   && !IsNonProse(text, line) && !IsNonProse(text, lines[i + 1]);
        }
        if (line.content > line.start) {
            Part content{line.start, line.content - line.start, true};
            if (newLine && !heading && !StartsParagraph(text, line))
                content.before = indent;
            heading = false;
            parts.append(content);
        }
        if (!join && line.end > line.content) {
            Part lineEnd{line.content, line.end - line.content, false};
            const bool nextHoldsText = i + 1 < lines.size() && lines[i + 1].content > lines[i + 1].start;
            if (options.paragraphGap > 0 && line.content > line.start && nextHoldsText)
                lineEnd.after = (text.at(line.end - 1) == '\n' && line.end - 2 >= 0 && text.at(line.end - 2) == '\r' ? QByteArray("\r\n")
                                                                                                                   : QByteArray("\n"))
                                    .repeated(options.paragraphGap);
            parts.append(lineEnd);
        }
        newLine = !join;
    }
    // The contents are converted in one go, a line feed between two (the converter keeps line
    // feeds), rather than one converter call per line.
    QList<QByteArray> converted;
    if (options.converter) {
        QByteArray joined;
        for (const Part &part : parts) {
            if (part.content) {
                joined += QByteArrayView(text).sliced(part.start, part.length);
                joined += '\n';
            }
        }
        converted = options.converter->Convert(joined).split('\n');
    }
    qsizetype next = 0;
    const bool batched = converted.size() == std::count_if(parts.cbegin(), parts.cend(), [](const Part &p) { return p.content; }) + 1;
    shown.text.reserve(text.size());
    for (const Part &part : parts) {
        const QByteArrayView stored = QByteArrayView(text).sliced(part.start, part.length);
        QByteArray bytes;
        if (part.content && options.converter)
            bytes = batched ? converted[next++] : options.converter->Convert(stored);
        else
            bytes = stored.toByteArray();
        shown.text += part.before;
        shown.pieces.append({part.start, part.length, shown.text.size(), bytes.size()});
        shown.text += bytes;
        shown.text += part.after;
    }
    return shown;
}

ShownText Unchanged(const QByteArray &text)
{
    return ShowText(text, {});
}

ShownText JoinHardWrappedLines(const QByteArray &text)
{
    DisplayOptions options;
    options.join = true;
    return ShowText(text, options);
}

QByteArray FoldedLine(QByteArrayView line)
{
    // Works on the GBK bytes, without decoding: full-width ASCII forms are A3 A1 to A3 FE.
    QByteArray folded;
    folded.reserve(line.size());
    const auto *begin = reinterpret_cast<const Byte *>(line.data());
    const auto *end = begin + line.size();
    for (const Byte *p = begin; p < end;) {
        const int length = GbkCharLength(p, end);
        Byte ascii = 0;
        if (length == 1)
            ascii = *p;
        else if (length == 2 && p[0] == 0xA3 && p[1] >= 0xA1)
            ascii = Byte(p[1] - 0x80);
        else if (length == 2 && p[0] == 0xA1 && p[1] == 0xA1)
            ascii = ' ';
        if (length == 1 || ascii != 0) {
            if (ascii != ' ' && ascii != '\t' && ascii != '\r' && ascii != '\n')
                folded += char(ascii >= 'A' && ascii <= 'Z' ? ascii + ('a' - 'A') : ascii);
        } else {
            folded += QByteArrayView(p, length);
        }
        p += length;
    }
    return folded;
}

QSet<QByteArray> RepeatedLines(const QList<QByteArray> &pages)
{
    QHash<QByteArray, int> pagesHolding;
    for (const QByteArray &page : pages) {
        QSet<QByteArray> seen;
        for (const Line &line : LinesOf(page)) {
            const qsizetype bytes = line.content - line.start;
            if (bytes < 4 || bytes > 160)
                continue;
            const QByteArray folded = FoldedLine(QByteArrayView(page).sliced(line.start, bytes));
            const qsizetype characters = folded.size() - CountHighBytes(folded) / 2;
            if (characters >= 4 && characters <= 80)
                seen.insert(folded);
        }
        for (const QByteArray &folded : seen)
            ++pagesHolding[folded];
    }
    QSet<QByteArray> repeated;
    for (auto it = pagesHolding.cbegin(); it != pagesHolding.cend(); ++it) {
        if (it.value() >= 3 && it.value() * 4 >= pages.size())
            repeated.insert(it.key());
    }
    return repeated;
}

bool LooksHardWrapped(QByteArrayView text)
{
    const QList<Line> lines = LinesOf(text);
    QList<std::pair<qsizetype, bool>> measured;
    for (const Line &line : lines) {
        if (line.content > line.start)
            measured.append({WidthOf(text, line), EndsSentence(text, line)});
    }
    const qsizetype common = CommonWidth(text, lines);
    if (measured.size() < 8 || common < 12)
        return false;
    int full = 0;
    int fullEnding = 0;
    for (const auto &[width, ends] : measured) {
        if (width >= common - 2 && width <= common + 1) {
            ++full;
            fullEnding += ends ? 1 : 0;
        }
    }
    return full * 2 >= measured.size() && fullEnding * 3 < full;
}

bool BookLooksHardWrapped(int pageCount, const std::function<QByteArray(int page)> &pageText)
{
    QByteArray sample;
    for (int page = 0; page < pageCount && sample.size() < HardWrapSampleBytes; ++page)
        sample += pageText(page).left(HardWrapSampleBytes);
    return LooksHardWrapped(sample);
}

} // namespace core
