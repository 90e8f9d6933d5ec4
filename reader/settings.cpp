/*
 * Keeps one parsed copy of the settings file and sends reads, writes and changes to the core file
 * functions. Both Value overloads end in Document, where the file is read. The writing methods
 * leave the kept copy alone, so a new value appears once the next Document call finds another
 * signature. Document returns a reference to that copy, whose content a later call may replace.
 */
#include "settings.h"

#include "core/bookfile.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/paths.h"

#include <utility>

namespace reader {

Settings::Settings(QString file) : m_file(std::move(file)) {}

const core::IniDocument &Settings::Document() const
{
    // The signature is taken before the read: a change between the two reads the file again
    // next time rather than keeping the older bytes under the newer signature.
    const QByteArray signature = core::FileSignature(m_file);
    if (!m_read || signature != m_signature || signature.isEmpty()) {
        // With an empty signature no read is tried: the document becomes an empty one, and every
        // key takes its fallback.
        m_document = core::IniDocument(signature.isEmpty() ? QByteArray() : core::ReadFileBytes(m_file));
        m_signature = signature;
        m_read = true;
    }
    return m_document;
}

QByteArray Settings::Value(QByteArrayView section, QByteArrayView key, QByteArrayView fallback) const
{
    // A section or key without a usable name gives an empty value, not the fallback.
    if (core::IniDocument::NameOf(section).isEmpty() || core::IniDocument::NameOf(key).isEmpty())
        return {};
    return Document().Value(section, key).value_or(fallback.toByteArray());
}

QByteArray Settings::Value(const keys::Key &key) const
{
    return Value(core::Gbk(key.section), core::Gbk(key.name), core::Gbk(key.fallback));
}

bool Settings::Write(const QList<core::IniEntry> &entries, core::IniWriteError *error)
{
    return core::WriteIniValues(m_file, entries, error);
}

bool Settings::Write(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    return Write({{section.toByteArray(), key.toByteArray(), value.toByteArray()}});
}

bool Settings::Change(const std::function<QList<core::IniEntry>(const core::IniDocument &now)> &change,
                      core::IniWriteError *error)
{
    return core::ChangeIniValues(m_file, change, error);
}

bool Settings::CreateIfMissing(const QByteArray &content)
{
    // An existing file counts as success, whatever it holds.
    if (core::FileExists(m_file))
        return true;
    return core::WriteFileBytes(m_file, content, core::WriteMode::Durable);
}

core::IniEntry Settings::Entry(const keys::Key &key, const QByteArray &value)
{
    return {core::Gbk(key.section), core::Gbk(key.name), value};
}

} // namespace reader
