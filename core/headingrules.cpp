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

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Whether the line (from its first non-blank byte) can be a volume line at all: one holds
// 卷, 集, 部 or 篇 (第N卷, 卷N) or starts with "Vol". Looked for as byte pairs at any offset,
// which finds every such character and at worst a few that are none.
bool MayHoldVolumeWord(const Byte *p, const Byte *end)
{
    if ((p[0] | 0x20) == 'v')
        return true;
    for (const Byte *q = p; q + 1 < end; ++q) {
        const unsigned pair = unsigned(q[0]) << 8 | q[1];
        if (pair == 0xBEED || pair == 0xBCAF || pair == 0xB2BF || pair == 0xC6AA)
            return true;
    }
    return false;
}

constexpr qsizetype VolumeChunk = 64;

// One bit for each of 64 bytes: line breaks (CR, LF); the blanks a line's start is walked
// over (space, tab and every A1 byte, a lone one included: the exact walk follows); and the
// places where a volume line may start after those, judged by the byte there and the one after
// it: 第 and 卷 (B5 DA, BE ED), the 第 after [, 【, 〔 or 「 (whose A1 the blanks took), and
// "Vo" in either case. A few other pairs pass too (B5 ED, B2 DA…): the lines are judged
// exactly afterwards, so the masks only need to miss none. The chunk's bytes are read with
// the one after them.
struct ChunkMasks
{
    quint64 breaks = 0;
    quint64 blanks = 0;
    quint64 volumeStarts = 0;
};

// First bytes: B5 BE B2 B8 [ V v; second bytes: DA ED B5 O o.
[[maybe_unused]] bool MayLeadVolume(Byte c)
{
    return c == 0xB5 || c == 0xBE || c == 0xB2 || c == 0xB8 || c == '[' || (c | 0x20) == 'v';
}

[[maybe_unused]] bool MayFollowVolumeLead(Byte c)
{
    return c == 0xDA || c == 0xED || c == 0xB5 || (c | 0x20) == 'o';
}

[[maybe_unused]] ChunkMasks ClassifyChunk(const Byte *bytes)
{
    ChunkMasks masks;
#ifdef __SSE2__
    const auto same = [](__m128i a, char c) { return _mm_cmpeq_epi8(a, _mm_set1_epi8(c)); };
    const auto bits = [](__m128i a) { return quint64(unsigned(_mm_movemask_epi8(a))); };
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (int part = 0; part < 4; ++part) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * part));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * part + 1));
        const __m128i breaks = _mm_or_si128(same(a, '\n'), same(a, '\r'));
        const __m128i blanks = _mm_or_si128(_mm_or_si128(same(a, ' '), same(a, '\t')), same(a, char(0xA1)));
        const __m128i leads = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(same(a, char(0xB5)), same(a, char(0xBE))),
                         _mm_or_si128(same(a, char(0xB2)), same(a, char(0xB8)))),
            _mm_or_si128(same(_mm_or_si128(a, caseBit), 'v'), same(a, '[')));
        const __m128i follows = _mm_or_si128(_mm_or_si128(same(b, char(0xDA)), same(b, char(0xED))),
                                             _mm_or_si128(same(b, char(0xB5)), same(_mm_or_si128(b, caseBit), 'o')));
        const int shift = 16 * part;
        masks.breaks |= bits(breaks) << shift;
        masks.blanks |= bits(blanks) << shift;
        masks.volumeStarts |= bits(_mm_and_si128(leads, follows)) << shift;
    }
#else
    for (int i = 0; i < VolumeChunk; ++i) {
        const Byte c = bytes[i];
        const quint64 bit = quint64(1) << i;
        if (c == '\n' || c == '\r')
            masks.breaks |= bit;
        if (c == ' ' || c == '\t' || c == 0xA1)
            masks.blanks |= bit;
        if (MayLeadVolume(c) && MayFollowVolumeLead(bytes[i + 1]))
            masks.volumeStarts |= bit;
    }
#endif
    return masks;
}

#if defined(__x86_64__) || defined(__i386__)
// The class bits of 32 bytes, looked up by each byte's two halves in two tables of 16: a bit
// is set where both halves' entries have it.
__attribute__((target("avx2"))) inline __m256i ClassesOf(__m256i bytes, __m256i lowTable, __m256i highTable)
{
    const __m256i halves = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, halves)),
                            _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halves)));
}

// One bit for each of 32 bytes whose class has any of the bits.
__attribute__((target("avx2"))) inline quint64 AnyOf(__m256i classes, char bits)
{
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(bits)), _mm256_setzero_si256());
    return quint64(~unsigned(_mm256_movemask_epi8(none)));
}

// As ClassifyChunk, 32 bytes at a time on processors with AVX2.
__attribute__((target("avx2"))) ChunkMasks ClassifyChunkWide(const Byte *bytes)
{
    // A first byte's class bits: 0 CR LF, 1 tab, 2 space, 3 A1, 4-7 the leads (B5 BE, B2 B8
    // with BE, V [, v: one bit for each high half they share).
    const __m256i lowClasses = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0x04, 0x08, 0x20, 0, 0, 0x10, char(0xC0), 0, 0x20, 0x02, 0x01, 0x40, 0, 0x01, 0x30, 0));
    const __m256i highClasses = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0x03, 0, 0x04, 0, 0, 0x40, 0, char(0x80), 0, 0, 0x08, 0x30, 0, 0, 0, 0));
    // A second byte's: DA, ED, B5, O and o.
    const __m256i lowFollows = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0x01, 0, 0, 0x02, 0, 0x08));
    const __m256i highFollows = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, 0, 0x08, 0, 0x08, 0, 0, 0, 0, 0x04, 0, 0x01, 0x02, 0));
    ChunkMasks masks;
    for (int part = 0; part < 2; ++part) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32 * part));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32 * part + 1));
        const __m256i classes = ClassesOf(a, lowClasses, highClasses);
        const int shift = 32 * part;
        // Bit 0 moved to each byte's top bit (a shift of 16-bit lanes by 7 brings no bit
        // from one byte to the other's top).
        masks.breaks |= quint64(unsigned(_mm256_movemask_epi8(_mm256_slli_epi16(classes, 7)))) << shift;
        masks.blanks |= AnyOf(classes, 0x0E) << shift;
        const quint64 follows = AnyOf(ClassesOf(b, lowFollows, highFollows), 0x0F);
        masks.volumeStarts |= (AnyOf(classes, char(0xF0)) & follows) << shift;
    }
    return masks;
}

bool HasWideClassify()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The volume candidates of the text: each line's first byte after its blanks is found for 64
// bytes at once (a line starts after a break, and adding the line starts to the mask of
// blanks carries each start through its run of blanks to the byte after it); the lines whose
// byte there may start a volume line are judged one by one.
template <typename Classify>
[[gnu::always_inline]] inline QList<Candidate> ScanVolumeCandidates(QByteArrayView text, Classify classify)
{
    QList<Candidate> candidates;
    const auto *data = reinterpret_cast<const Byte *>(text.data());
    const qsizetype size = text.size();
    // The line holding at, cut and judged as the plain walk over every line judges it.
    const auto judge = [&](qsizetype at) {
        qsizetype lineStart = at;
        while (lineStart > 0 && data[lineStart - 1] != '\n' && data[lineStart - 1] != '\r')
            --lineStart;
        // A line that runs on past MaxHeadingBytes from here is too long whatever its blanks.
        const qsizetype limit = qMin(size, at + MaxHeadingBytes + 1);
        qsizetype lineEnd = at;
        while (lineEnd < limit && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        if (lineEnd == limit && limit < size)
            return;
        const qsizetype first = AfterBlanks(data, lineStart, lineEnd);
        if (!MayStartVolume(data + first, data + lineEnd) || lineEnd - first > MaxHeadingBytes
            || !MayHoldVolumeWord(data + first, data + lineEnd))
            return;
        const int kind = HeadingKind(FromGbk(text.sliced(first, lineEnd - first)));
        if (CountsVolumes(kind))
            candidates.append({{first, lineEnd}, kind});
    };
    quint64 startsNext = 1;  // the text's first byte starts a line
    quint64 runOn = 0;       // a run of blanks from a line start reaches into the next chunk
    // The last chunk, and the one whose next byte is past the text, are read from a copy
    // padded with zero bytes, which are neither breaks, blanks nor a start of anything.
    Byte tail[VolumeChunk + 1] = {};
    for (qsizetype chunk = 0; chunk < size; chunk += VolumeChunk) {
        const Byte *bytes = data + chunk;
        if (size - chunk <= VolumeChunk) {
            std::memcpy(tail, bytes, size_t(size - chunk));
            bytes = tail;
        }
        const ChunkMasks masks = classify(bytes);
        const quint64 starts = (masks.breaks << 1) | startsNext;
        startsNext = masks.breaks >> 63;
        quint64 carried = 0;
        const bool over = __builtin_add_overflow(starts, masks.blanks, &carried);
        const bool overAgain = __builtin_add_overflow(carried, runOn, &carried);
        runOn = (over || overAgain) ? 1 : 0;
        for (quint64 hits = carried & ~masks.blanks & masks.volumeStarts; hits != 0; hits &= hits - 1)
            judge(chunk + __builtin_ctzll(hits));
    }
    return candidates;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) QList<Candidate> ScanVolumeCandidatesWide(QByteArrayView text)
{
    return ScanVolumeCandidates(text, ClassifyChunkWide);
}
#endif

// Whether the line is one of the headings' (in text order, so their lines' ends are in order
// too): a few lines are looked up among a million headings without a set of them all.
bool IsHeadingLine(const QList<Heading> &headings, const Heading &line)
{
    const auto at = std::lower_bound(headings.cbegin(), headings.cend(), line.titleEnd,
                                     [](const Heading &heading, qsizetype end) { return heading.titleEnd < end; });
    return at != headings.cend() && at->titleEnd == line.titleEnd;
}

} // namespace

QByteArray SqueezedHeading(QByteArrayView line)
{
    // Made at its largest at once: grown a byte at a time, it was allocated several times
    // over for every heading of a book of many chapters.
    QByteArray squeezed(line.size(), Qt::Uninitialized);
    qsizetype size = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto c = static_cast<Byte>(line[i]);
        if (c == 0xA1 && i + 1 < line.size() && static_cast<Byte>(line[i + 1]) == 0xA1) {
            ++i;
            continue;
        }
        if (c != ' ' && c != '\t')
            squeezed[size++] = char(c);
    }
    squeezed.truncate(size);
    return squeezed;
}

QList<HeadingCandidate> FindHeadingCandidates(QByteArrayView text)
{
    return FindCandidates(text);
}

QList<HeadingCandidate> FindVolumeCandidates(QByteArrayView text)
{
#if defined(__x86_64__) || defined(__i386__)
    if (HasWideClassify())
        return ScanVolumeCandidatesWide(text);
#endif
    return FindVolumeCandidatesNarrow(text);
}

QList<HeadingCandidate> FindVolumeCandidatesNarrow(QByteArrayView text)
{
    return ScanVolumeCandidates(text, ClassifyChunk);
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
    QList<Heading> volumes;
    for (const Heading &line : lines.volumes) {
        if (!headings.isEmpty() && headings.back().start > line.start && !IsHeadingLine(headings, line))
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
    return std::count_if(found.named.cbegin(), found.named.cend(), [&headings](const Heading &named) {
        return named.start > headings.front().start && !IsHeadingLine(headings, named);
    });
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

bool MayPreferFallback(qsizetype patternCount, qsizetype fallbackCount)
{
    return patternCount == 0 || patternCount * 2 < fallbackCount;
}

bool PrefersFallback(const QList<Heading> &pattern, const QList<Heading> &fallback)
{
    if (pattern.isEmpty())
        return true;
    if (!MayPreferFallback(pattern.size(), fallback.size()))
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
