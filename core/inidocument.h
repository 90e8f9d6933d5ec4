#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <optional>

namespace core {

// One INI file held as its lines, read and changed as the profile functions do.
//
// Reading: a line whose first non-blank byte is "[" opens a section, named by what stands
// up to the next "]"; a line holding "=" inside a section is a key line; every other line
// (and a key line before the first section) is ignored. Section and key names match
// without regard to ASCII letter case; the first section of a name and the first key of a
// name in it count. A value comes back without the blanks at its ends and without one pair
// of matching quotes around it, cut to MaxValueBytes. Line ends are LF or CR LF; a UTF-8
// byte-order mark at the start is skipped.
//
// Changing: SetValue keeps every other line byte for byte.
class IniDocument
{
public:
    // The longest value a read returns (the profile reader's buffer less its zero byte).
    static constexpr qsizetype MaxValueBytes = 10239;

    explicit IniDocument(const QByteArray &bytes = {});

    // The value, or nothing when the section or key is missing.
    std::optional<QByteArray> Value(QByteArrayView section, QByteArrayView key) const;

    // Sets key = value: an existing key keeps its line, a new key goes after the last key
    // of its section, a new section goes to the end of the document. False, with nothing
    // changed, when a name is empty or a name or the value would change the document's
    // structure (a line break or zero byte anywhere, "=" in a key, a key starting with "[",
    // "]" in a section name), or when a read would give the value back cut (over
    // MaxValueBytes once its blanks and quotes are taken off): a value is stored whole or
    // not at all.
    bool SetValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    QByteArray ToBytes() const;

    // What a read gives for the text after a key line's "=": without blanks at its ends and
    // one pair of matching quotes, cut to MaxValueBytes.
    static QByteArray ValueOf(QByteArrayView raw);

    // Leading bytes 0x01 to 0x20 removed, as the profile functions do with names.
    static QByteArrayView NameOf(QByteArrayView name);

    // True when the two names are one name to the document (ASCII letters match either case).
    static bool SameName(QByteArrayView a, QByteArrayView b);

    // True when a read gives the value back whole, not cut to MaxValueBytes.
    static bool ReadsBackWhole(QByteArrayView raw);

    // True when SetValue accepts these three.
    static bool CanStore(QByteArrayView section, QByteArrayView key, QByteArrayView value);

private:
    struct Line
    {
        QByteArray text;  // without its line end
        QByteArray end;   // "\r\n", "\n" or empty for a last line without one
    };

    void Index();
    static QByteArray Folded(QByteArrayView name);
    static QByteArray Composite(QByteArrayView section, QByteArrayView key);

    QByteArray m_bom;
    QList<Line> m_lines;
    QHash<QByteArray, qsizetype> m_sectionLine;  // folded name -> line of its first header
    QHash<QByteArray, qsizetype> m_keyLine;      // folded section \0 key -> line
    QHash<QByteArray, qsizetype> m_sectionEnd;   // folded name -> last key line or header
};

} // namespace core
