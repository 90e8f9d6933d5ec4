#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>

#include <vector>

namespace core {

// Runs one regular expression over one text and hands out the matches as GBK bytes,
// numbered from 1. Every failure gives an empty result: counts 0, texts empty.
//
// The engine works on the text decoded to UTF-16. "." matches every character but LF (so a
// match running to a CR LF line end ends with the CR), repetition is greedy, the leftmost
// match is found first, and with global on every match is collected, without overlap, in
// text order. Texts end at their first zero byte. Match texts are the searched bytes
// themselves, so they come back byte for byte even where the text is not valid GBK, and
// positions are 0-based byte offsets into the searched bytes.
class RegexMatcher
{
public:
    // Runs the pattern over the text. Options: ignore case unless caseSensitive; "^" and "$"
    // at line breaks with multiline; all matches with global, else only the first; with
    // quoteEscape every "#引号" in the pattern becomes a double quote first. True when the
    // pattern could run (also when nothing matched); false for an invalid pattern.
    bool Create(QByteArrayView pattern, QByteArrayView text, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteEscape = false);

    // The pattern as the engine holds it (after the quote escape); empty before Create.
    QByteArray PatternText() const;

    // The searched text with every collected match replaced. In the replacement "$&" stands
    // for the match, "$1" to "$99" for its groups and "$$" for "$". Empty when the last
    // Create failed or never ran.
    QByteArray ReplaceMatches(QByteArrayView replacement = {}) const;

    int MatchCount() const;

    // Match k (1-based); empty for k outside 1..MatchCount. position receives the match's
    // byte offset (-1 when there is no such match).
    QByteArray MatchText(int k, qsizetype *position = nullptr) const;

    // Group j (1-based) of match k; empty when there is no such match or group or the group
    // took no part in the match (its position is then -1).
    QByteArray SubMatchText(int k, int j, qsizetype *position = nullptr) const;

    // The number of groups of the first match; 0 when nothing matched.
    int SubMatchCount() const;

private:
    QByteArray Captured(int k, int j, qsizetype *position) const;
    QByteArray Bytes(qsizetype utf16Start, qsizetype utf16End) const;
    qsizetype Offset(qsizetype utf16Index) const;

    QByteArray m_pattern;
    bool m_created = false;
    QByteArray m_text;
    QString m_searched;
    std::vector<qsizetype> m_offsets;  // byte offset of every UTF-16 index, and of the end
    QRegularExpression m_expression;
    QList<QRegularExpressionMatch> m_matches;
};

} // namespace core
