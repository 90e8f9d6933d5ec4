#pragma once

#include "scriptconverter.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace core {

// What a script conversion can do to the characters of a text looked for, read from the
// conversion's dictionaries (every entry, every value it may give, not only the one used):
// which other characters it can turn into one of them, and whether it can turn one of them
// into something else. A page that holds none of those other characters, of a text whose
// characters it never changes, holds the text converted exactly where it holds it stored, so
// a search need not convert it.
//
// The argument: every character converted text holds comes from a dictionary entry (a
// phrase or a character) or is the stored one left as it was. An entry whose key and value
// are of different lengths counts every key character as a source of every value character.
class ConversionTrace
{
public:
    explicit ConversionTrace(ScriptConverter::Direction direction);
    ~ConversionTrace();
    ConversionTrace(const ConversionTrace &) = delete;
    ConversionTrace &operator=(const ConversionTrace &) = delete;

    // What the conversion can do to one text (GBK).
    class ForText
    {
    public:
        // Whether the page (GBK) must be converted to find the text as shown: it holds a
        // character that converts into one of the text's (a four-byte character, when any
        // four-byte one can), or the text's own characters can change. False means a search
        // of the stored bytes finds the same hits. A byte that forms no character is shown
        // as U+FFFD, which the text does not hold and no entry makes.
        bool NeedsConversion(QByteArrayView page) const;
        // Whether every text must be converted (the text's own characters can change).
        bool Always() const { return m_always; }

    private:
        friend class ConversionTrace;
        bool m_always = true;
        // By GBK code (lead byte * 256 + trail byte, or the ASCII byte): 1 for a character the
        // conversion can turn into one of the text's.
        std::vector<unsigned char> m_foreign;
        bool m_anyForeign = false;
        bool m_fourByteForeign = false;  // a four-byte character can become one of the text's
    };

    ForText For(QByteArrayView text) const;

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;  // none when the dictionaries could not be read
};

} // namespace core
