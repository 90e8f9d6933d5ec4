/*
 * Loads the OpenCC dictionary of one conversion into plain key and value strings, then derives
 * from them, for one searched text, which other characters may turn into the text's own. For
 * records those characters in a table indexed by GBK code, so NeedsConversion only has to walk a
 * page and look its characters up. Whatever cannot be settled leaves m_always at its initial true,
 * which makes NeedsConversion ask for conversion.
 */
#include "conversiontrace.h"

#include "codepage.h"

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>

#include <QString>

#include <algorithm>
#include <exception>
#include <string>

namespace core {

struct ConversionTrace::Entries
{
    struct Entry
    {
        std::u32string key;
        std::vector<std::u32string> values;
    };
    std::vector<Entry> entries;
};

namespace {

std::u32string Characters(const std::string &utf8)
{
    // UTF-32 gives one element per code point, so keys and values can be compared by position,
    // characters beyond the basic plane included.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU32String();
}

} // namespace

ConversionTrace::ConversionTrace(ScriptConverter::Direction direction)
{
    const char *config = direction == ScriptConverter::Direction::SimplifiedToTraditional ? "s2t.json" : "t2s.json";
    // The same configuration the converter opens; a chain of more than one conversion would
    // need the steps composed, and is left to converting every page.
    try {
        const opencc::ConverterPtr converter = opencc::Config().NewFromFile(config);
        const std::list<opencc::ConversionPtr> conversions = converter->GetConversionChain()->GetConversions();
        // Leaving here keeps m_entries null, which For answers with a result that has every page
        // converted.
        if (conversions.size() != 1)
            return;
        auto entries = std::make_unique<Entries>();
        const opencc::DictPtr dict = conversions.front()->GetDict();
        const opencc::LexiconPtr lexicon = dict->GetLexicon();
        for (const std::unique_ptr<opencc::DictEntry> &entry : *lexicon) {
            Entries::Entry made{Characters(entry->Key()), {}};
            for (const std::string &value : entry->Values())
                made.values.push_back(Characters(value));
            entries->entries.push_back(std::move(made));
        }
        m_entries = std::move(entries);
    } catch (const std::exception &) {
        m_entries.reset();
    }
}

ConversionTrace::~ConversionTrace() = default;

ConversionTrace::ForText ConversionTrace::For(QByteArrayView text) const
{
    ForText result;
    const std::u32string wanted = FromGbk(text).toStdU32String();
    if (!m_entries || wanted.empty() || wanted.find(U'\uFFFD') != std::u32string::npos)
        return result;
    const auto isWanted = [&wanted](char32_t c) { return wanted.find(c) != std::u32string::npos; };
    // One slot for every two-byte code: the bytes B0 A1 land at 0xB0 * 256 + 0xA1 = 45217.
    result.m_foreign.assign(0x10000, 0);
    const auto addForeign = [&result](char32_t c) {
        const QByteArray bytes = ToGbk(QString::fromUcs4(&c, 1));
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
        // A four-byte character is never looked up: a page that holds one is converted.
        if (bytes.size() == 1)
            result.m_foreign[b[0]] = 1;
        else if (bytes.size() == 2)
            result.m_foreign[b[0] * 256 + b[1]] = 1;
        else
            result.m_fourByteForeign = true;
        result.m_anyForeign = true;
    };
    for (const Entries::Entry &entry : m_entries->entries) {
        for (const std::u32string &value : entry.values) {
            // With equal lengths the characters pair up by position: for key AB and value AC only
            // B to C counts, so a text with C makes B foreign, and a text with B ends the scan.
            if (value.size() == entry.key.size()) {
                for (size_t i = 0; i < value.size(); ++i) {
                    if (value[i] == entry.key[i])
                        continue;
                    if (isWanted(value[i]))
                        addForeign(entry.key[i]);
                    if (isWanted(entry.key[i]))
                        return result;  // one of the text's characters can change
                }
                continue;
            }
            if (std::any_of(entry.key.cbegin(), entry.key.cend(), isWanted))
                return result;
            if (std::any_of(value.cbegin(), value.cend(), isWanted))
                std::for_each(entry.key.cbegin(), entry.key.cend(), addForeign);
        }
    }
    // Reached only when no entry changes a character of the text; the returns inside the loop
    // leave m_always true, and the half-filled table is then not consulted.
    result.m_always = false;
    return result;
}

bool ConversionTrace::ForText::NeedsConversion(QByteArrayView page) const
{
    if (m_always)
        return true;
    if (!m_anyForeign)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(page.data());
    const auto *end = p + page.size();
    while (p < end) {
        if (*p < 0x80) {
            if (m_foreign[*p])
                return true;
            ++p;
            continue;
        }
        // A byte from 0x80 up that starts no character has length 1, matches neither test and is
        // stepped over. Moving by whole characters keeps a trail byte from being read as a lead
        // byte.
        const int length = GbkCharLength(p, end);
        if (length == 4 && m_fourByteForeign)
            return true;
        if (length == 2 && m_foreign[p[0] * 256 + p[1]])
            return true;
        p += length;
    }
    return false;
}

} // namespace core
