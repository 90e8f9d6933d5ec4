#include "reflow.h"

#include "codepage.h"

#include <QHash>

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
    static const QString enders = QStringLiteral("。！？!?…”’」』）)】");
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

qsizetype ShownText::FromStored(qsizetype offset) const
{
    qsizetype shift = 0;
    for (const auto &[start, length] : removed) {
        if (start >= offset)
            break;
        shift += qMin(length, offset - start);
    }
    return offset - shift;
}

qsizetype ShownText::ToStored(qsizetype offset) const
{
    for (const auto &[start, length] : removed) {
        if (start > offset)
            break;
        offset += length;
    }
    return offset;
}

ShownText Unchanged(const QByteArray &text)
{
    return {text, {}};
}

ShownText JoinHardWrappedLines(const QByteArray &text)
{
    ShownText shown;
    const QList<Line> lines = LinesOf(text);
    const qsizetype common = CommonWidth(text, lines);
    shown.text.reserve(text.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        // A line cut at the column runs on even where it happens to end a sentence.
        const bool runsOn = !EndsSentence(text, line) || (common >= 12 && WidthOf(text, line) >= common - 2);
        const bool join = i + 1 < lines.size() && runsOn && !StartsParagraph(text, lines[i + 1]);
        if (join) {
            shown.text += QByteArrayView(text).sliced(line.start, line.content - line.start);
            shown.removed.append({line.content, line.end - line.content});
        } else {
            shown.text += QByteArrayView(text).sliced(line.start, line.end - line.start);
        }
    }
    return shown;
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

} // namespace core
