// The INI reader and writer on any file bytes and any section, key and value: SetValue either
// refuses or makes the key read back as the profile reader gives the value, every other key
// reads as before, and no section or key appears that was not written.

#include "fuzzinput.h"

#include "core/inidocument.h"

#include <QList>
#include <QSet>

#include <cstdlib>

namespace {

struct Name
{
    QByteArray section;
    QByteArray key;
};

// Every section/key pair a line of the text might name, read naively; the document decides
// which of them exist.
QList<Name> NamesIn(const QByteArray &text)
{
    QList<Name> names;
    QByteArray section;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            section = line.mid(1, line.indexOf(']') - 1);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            names.append({section, line.left(eq)});
    }
    return names;
}

QByteArray ProfileValue(QByteArray value)
{
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.mid(1, value.size() - 2);
    return value.left(core::IniDocument::MaxValueBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray file = input.Next();
    const QByteArray section = input.Next();
    const QByteArray key = input.Next();
    const QByteArray value = input.Next();

    core::IniDocument document(file);
    const QList<Name> before = NamesIn(file);
    QList<std::optional<QByteArray>> values;
    for (const Name &name : before)
        values.append(document.Value(name.section, name.key));

    const bool stored = document.SetValue(section, key, value);
    if (stored != core::IniDocument::CanStore(section, key, value))
        std::abort();
    const QByteArray after = document.ToBytes();
    if (!stored) {
        if (after != core::IniDocument(file).ToBytes())
            std::abort();
        return 0;
    }
    // Read from the bytes, as the next run would.
    const core::IniDocument reread(after);
    if (reread.Value(section, key) != ProfileValue(value))
        std::abort();
    for (qsizetype i = 0; i < before.size(); ++i) {
        const bool same = core::IniDocument::SameName(before[i].section, section)
                          && core::IniDocument::SameName(before[i].key, key);
        if (!same && reread.Value(before[i].section, before[i].key) != values[i])
            std::abort();
    }
    // At most one section line and one key line more than before.
    if (after.count('\n') > file.count('\n') + 3)
        std::abort();
    return 0;
}
