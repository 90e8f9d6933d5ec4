#include "regexmatcher.h"

#include "codepage.h"

#include <QRegularExpressionMatchIterator>

#include <cctype>
#include <utility>

namespace core {

using namespace Qt::StringLiterals;
namespace {

// Decodes the bytes and records, for every UTF-16 index, the byte offset it came from.
// The whole text is decoded at once when the character walk predicts the decoder's output
// length; otherwise (byte sequences the decoder treats its own way) it is decoded one
// character at a time, which keeps the offsets exact.
void DecodeWithOffsets(QByteArrayView bytes, QString &text, std::vector<qsizetype> &offsets)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    text = FromGbk(bytes);
    offsets.clear();
    offsets.reserve(size_t(text.size()) + 1);
    for (const auto *p = begin; p < end;) {
        const int length = GbkCharLength(p, end);
        const int units = length == 4 && p[0] >= 0x90 ? 2 : 1;
        for (int i = 0; i < units; ++i)
            offsets.push_back(p - begin);
        p += length;
    }
    if (qsizetype(offsets.size()) != text.size()) {
        text.clear();
        offsets.clear();
        for (const auto *p = begin; p < end;) {
            const int length = GbkCharLength(p, end);
            const QString unit = FromGbk(QByteArrayView(p, length));
            text += unit;
            offsets.insert(offsets.end(), size_t(unit.size()), p - begin);
            p += length;
        }
    }
    offsets.push_back(bytes.size());
}

} // namespace

bool RegexMatcher::Create(QByteArrayView pattern, QByteArrayView text, bool caseSensitive,
                          bool multiline, bool global, bool quoteEscape)
{
    const QByteArray previous = std::exchange(m_pattern, UpToZero(pattern).toByteArray());
    if (quoteEscape)
        m_pattern.replace(Gbk(u"#引号"), "\"");
    m_text = UpToZero(text).toByteArray();
    DecodeWithOffsets(m_text, m_searched, m_offsets);
    m_matches.clear();

    QRegularExpression::PatternOptions options;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (multiline)
        options |= QRegularExpression::MultilineOption;
    // (*LF): only a line feed ends a line, so "." matches a carriage return. The match limit
    // bounds the engine's work on a pattern that backtracks without end; an attempt that
    // reaches it finds nothing.
    // The same pattern run again over another text keeps its compiled form (a caller runs
    // one pattern line by line).
    if (m_pattern != previous || options != m_expression.patternOptions() || m_expression.pattern().isEmpty())
        m_expression = QRegularExpression(u"(*LIMIT_MATCH=1000000)(*LF)"_s + FromGbk(m_pattern), options);
    m_created = m_expression.isValid();
    if (!m_created)
        return false;
    if (global) {
        auto it = m_expression.globalMatch(m_searched);
        while (it.hasNext())
            m_matches.append(it.next());
    } else if (auto match = m_expression.match(m_searched); match.hasMatch()) {
        m_matches.append(match);
    }
    return true;
}

QByteArray RegexMatcher::PatternText() const
{
    return m_pattern;
}

QByteArray RegexMatcher::ReplaceMatches(QByteArrayView replacement) const
{
    if (!m_created)
        return {};
    const QByteArray with = UpToZero(replacement).toByteArray();
    QByteArray result;
    qsizetype done = 0;
    for (const auto &match : m_matches) {
        const qsizetype from = Offset(match.capturedStart());
        result += QByteArrayView(m_text).sliced(done, from - done);
        for (qsizetype i = 0; i < with.size(); ++i) {
            if (with[i] != '$' || i + 1 == with.size()) {
                result += with[i];
            } else if (with[i + 1] == '$') {
                result += '$';
                ++i;
            } else if (with[i + 1] == '&') {
                result += Bytes(match.capturedStart(), match.capturedEnd());
                ++i;
            } else if (std::isdigit(static_cast<unsigned char>(with[i + 1]))) {
                int group = with[i + 1] - '0';
                ++i;
                if (i + 1 < with.size() && std::isdigit(static_cast<unsigned char>(with[i + 1]))
                    && group * 10 + (with[i + 1] - '0') <= m_expression.captureCount()) {
                    group = group * 10 + (with[i + 1] - '0');
                    ++i;
                }
                if (match.capturedStart(group) >= 0)
                    result += Bytes(match.capturedStart(group), match.capturedEnd(group));
            } else {
                result += '$';
            }
        }
        done = Offset(match.capturedEnd());
    }
    result += QByteArrayView(m_text).sliced(done);
    return result;
}

int RegexMatcher::MatchCount() const
{
    return int(m_matches.size());
}

QByteArray RegexMatcher::MatchText(int k, qsizetype *position) const
{
    return Captured(k, 0, position);
}

QByteArray RegexMatcher::SubMatchText(int k, int j, qsizetype *position) const
{
    if (j < 1) {
        if (position)
            *position = -1;
        return {};
    }
    return Captured(k, j, position);
}

QByteArray RegexMatcher::Captured(int k, int j, qsizetype *position) const
{
    if (position)
        *position = -1;
    if (k < 1 || k > m_matches.size() || j < 0 || j > m_expression.captureCount())
        return {};
    const auto &match = m_matches[k - 1];
    if (match.capturedStart(j) < 0)
        return {};
    if (position)
        *position = Offset(match.capturedStart(j));
    return Bytes(match.capturedStart(j), match.capturedEnd(j));
}

int RegexMatcher::SubMatchCount() const
{
    return m_matches.isEmpty() ? 0 : m_expression.captureCount();
}

QByteArray RegexMatcher::Bytes(qsizetype utf16Start, qsizetype utf16End) const
{
    const qsizetype from = Offset(utf16Start);
    return m_text.mid(from, Offset(utf16End) - from);
}

qsizetype RegexMatcher::Offset(qsizetype utf16Index) const
{
    return m_offsets[size_t(utf16Index)];
}

} // namespace core
