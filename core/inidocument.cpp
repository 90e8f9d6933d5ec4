/*
 * Splits an INI text into lines, keeps each with its own line end, and looks names up through
 * hashes from folded names to line numbers. The constructor fills the list and calls Index, after
 * which Value goes straight to the one line it needs. SetValue edits the list and calls Index
 * again, because an inserted line shifts the numbers of all lines after it. ToBytes joins the
 * byte-order mark, texts and line ends, so an unchanged document gives back the bytes it was built
 * from.
 */
#include "inidocument.h"

#include "codepage.h"

namespace core {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

bool HasLineBreakOrZero(QByteArrayView text)
{
    // A line break would split the entry in two when the bytes are parsed again, and a zero byte
    // is what parts section from key in the m_keyLine hash.
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The section name of a header line, or nothing when the line is no header.
std::optional<QByteArrayView> HeaderName(QByteArrayView line)
{
    line = Trimmed(line);
    if (line.isEmpty() || line.front() != '[')
        return std::nullopt;
    line = line.sliced(1);
    const qsizetype close = IndexOfSingleByte(line, ']');
    // Without a closing bracket the rest of the line is the name: "[ Main ] x" and "[Main" both
    // give "Main".
    return Trimmed(close < 0 ? line : line.first(close));
}

} // namespace

IniDocument::IniDocument(const QByteArray &bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF")) {
        m_bom = rest.first(3).toByteArray();
        rest = rest.sliced(3);
    }
    while (!rest.isEmpty()) {
        const qsizetype lf = rest.indexOf('\n');
        QByteArrayView text = lf < 0 ? rest : rest.first(lf);
        QByteArray end;
        if (lf >= 0) {
            end = "\n";
            if (text.endsWith('\r')) {
                text.chop(1);
                end = "\r\n";
            }
        }
        // "a=1\r\nb=2" becomes "a=1" with "\r\n" and "b=2" with an empty end. A CR with no LF
        // after it stays in the text.
        m_lines.append({text.toByteArray(), end});
        rest = lf < 0 ? QByteArrayView() : rest.sliced(lf + 1);
    }
    Index();
}

void IniDocument::Index()
{
    m_sectionLine.clear();
    m_keyLine.clear();
    m_sectionEnd.clear();
    m_keyLine.reserve(m_lines.size());
    QByteArray section;
    // Keys count only in the first section of a name, and none before the first section.
    bool counting = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView text = m_lines[i].text;
        if (const auto header = HeaderName(text)) {
            section = Folded(*header);
            // A repeated header switches counting off until a header with a new name comes: after
            // [A], [B], [a], the keys under [a] are passed over.
            counting = !m_sectionLine.contains(section);
            if (counting) {
                m_sectionLine.insert(section, i);
                m_sectionEnd.insert(section, i);
            }
            continue;
        }
        // Comment lines get no special treatment, so ";a=1" is indexed as a key named ";a".
        const qsizetype eq = text.indexOf('=');
        if (!counting || eq < 0)
            continue;
        const QByteArrayView key = Trimmed(NameOf(text.first(eq)));
        if (key.isEmpty())
            continue;
        // Moves on for a repeated key too, so a new key lands below every key line of the section
        // but above the blank lines that trail it.
        m_sectionEnd.insert(section, i);
        const QByteArray composite = section + '\0' + Folded(key);
        if (!m_keyLine.contains(composite))
            m_keyLine.insert(composite, i);
    }
}

std::optional<QByteArray> IniDocument::Value(QByteArrayView section, QByteArrayView key) const
{
    const auto it = m_keyLine.constFind(Composite(section, key));
    if (it == m_keyLine.cend())
        return std::nullopt;
    const QByteArrayView text = m_lines[*it].text;
    // Index records only lines with a "=", so the search cannot fail here. The first one divides
    // the line: "a=b=c" reads as "b=c".
    return ValueOf(text.sliced(text.indexOf('=') + 1));
}

// The value before the cut: without blanks at its ends and one pair of matching quotes.
static QByteArrayView Unquoted(QByteArrayView raw)
{
    QByteArrayView value = Trimmed(raw);
    // Blanks went first, so those inside the quotes survive. The size check keeps a lone quote
    // mark as a value of its own.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == '"' || value.front() == '\'')) {
        value = value.sliced(1, value.size() - 2);
    }
    return value;
}

QByteArray IniDocument::ValueOf(QByteArrayView raw)
{
    const QByteArrayView value = Unquoted(raw);
    return value.first(qMin(value.size(), MaxValueBytes)).toByteArray();
}

bool IniDocument::ReadsBackWhole(QByteArrayView raw)
{
    // Quotes don't count towards the limit: 10241 bytes pass when two of them are the enclosing
    // pair.
    return Unquoted(raw).size() <= MaxValueBytes;
}

// Whether the text ends in a lead byte with nothing after it, which would take the next byte
// of its line (a closing bracket) as its second half.
static bool EndsInLoneLeadByte(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    const unsigned char *last = nullptr;
    for (; p < end; p += GbkCharLength(p, end))
        last = p;
    // The walk starts at the front because the same byte value may be the second half of a pair:
    // B5 DA is one whole character, B5 alone is a lone lead byte.
    return last && last + 1 == end && *last >= 0x81 && *last != 0xFF;
}

bool IniDocument::CanStore(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    section = Trimmed(NameOf(section));
    key = Trimmed(NameOf(key));
    if (EndsInLoneLeadByte(section))
        return false;
    // The empty checks must come before key.front(). A key "a=b" with value "c" would read back as
    // key "a" with value "b=c".
    return !section.isEmpty() && !key.isEmpty() && !HasLineBreakOrZero(section)
           && !HasLineBreakOrZero(key) && !HasLineBreakOrZero(value) && ReadsBackWhole(value)
           && IndexOfSingleByte(section, ']') < 0
           && !key.contains('=') && key.front() != '[';
}

bool IniDocument::SetValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    if (!CanStore(section, key, value))
        return false;
    section = Trimmed(NameOf(section));
    key = Trimmed(NameOf(key));
    const QByteArray text = key.toByteArray() + '=' + value.toByteArray();
    const auto keyLine = m_keyLine.constFind(Composite(section, key));
    if (keyLine != m_keyLine.cend()) {
        // The whole text is replaced, so the key takes the caller's spelling and blanks around the
        // old "=" go; the line end stays.
        m_lines[*keyLine].text = text;
    } else if (const auto end = m_sectionEnd.constFind(Folded(section)); end != m_sectionEnd.cend()) {
        const qsizetype at = *end;
        // Only the last line can lack a line end; without one the new key would run on in the same
        // line.
        if (m_lines[at].end.isEmpty())
            m_lines[at].end = "\r\n";
        m_lines.insert(at + 1, {text, "\r\n"});
    } else {
        if (!m_lines.isEmpty() && m_lines.back().end.isEmpty())
            m_lines.back().end = "\r\n";
        m_lines.append({'[' + section.toByteArray() + ']', "\r\n"});
        m_lines.append({text, "\r\n"});
    }
    Index();
    return true;
}

QByteArray IniDocument::ToBytes() const
{
    QByteArray bytes = m_bom;
    for (const Line &line : m_lines)
        bytes += line.text + line.end;
    return bytes;
}

QByteArrayView IniDocument::NameOf(QByteArrayView name)
{
    while (!name.isEmpty() && static_cast<unsigned char>(name.front()) >= 0x01
           && static_cast<unsigned char>(name.front()) <= 0x20)
        name = name.sliced(1);
    return name;
}

bool IniDocument::SameName(QByteArrayView a, QByteArrayView b)
{
    return Folded(Trimmed(NameOf(a))) == Folded(Trimmed(NameOf(b)));
}

QByteArray IniDocument::Folded(QByteArrayView name)
{
    QByteArray folded = name.toByteArray();
    auto *p = reinterpret_cast<unsigned char *>(folded.data());
    const auto *end = p + folded.size();
    // Only single-byte characters fold: the second byte of a GBK character may look like
    // an ASCII letter.
    while (p < end) {
        const int length = GbkCharLength(p, end);
        if (length == 1 && *p >= 'A' && *p <= 'Z')
            *p = static_cast<unsigned char>(*p + ('a' - 'A'));
        p += length;
    }
    return folded;
}

QByteArray IniDocument::Composite(QByteArrayView section, QByteArrayView key)
{
    // Names must be reduced here just as Index reduces them, or lookups miss: " Main" and "Key "
    // find key "key" under [main].
    return Folded(Trimmed(NameOf(section))) + '\0' + Folded(Trimmed(NameOf(key)));
}

} // namespace core
