/*
 * Holds how the current book is to be shown and keeps those choices in the settings file. ReadFor
 * loads the choices stored under a book's record key, together with the cleaning rules of the
 * book's folder and those for every book. The setters write a choice and update the member beside
 * it, and Display and SearchForm pack the members for drawing and for searching. The setters for
 * one book do nothing until ReadFor has given a key, or a folder in the case of cleaning rules,
 * while the paragraph layout is shared by all books and needs neither.
 */
#include "bookdisplayoptions.h"

#include "core/cleaningrulesfile.h"
#include "core/codepage.h"
#include "core/inifile.h"
#include "core/numbertext.h"

namespace reader {

using core::Gbk;

BookDisplayOptions::BookDisplayOptions(Settings &settings) : m_settings(settings)
{
    // The layout depends on no book, so it is ready before the first ReadFor.
    ReadLayout();
}

BookDisplayOptions::~BookDisplayOptions() = default;

void BookDisplayOptions::ReadFor(const QByteArray &recordKey, const QString &bookDir)
{
    m_key = recordKey;
    m_bookDir = bookDir;
    const QByteArray reflow = recordKey.isEmpty() ? QByteArray() : m_settings.Value(Gbk(keys::Reflow), recordKey);
    // A missing or unknown value reads as Auto, which is why SetReflow can write an empty value
    // for Auto.
    m_reflow = reflow == Gbk(u"开") ? Reflow::On : reflow == Gbk(u"关") ? Reflow::Off : Reflow::Auto;
    const QByteArray script = recordKey.isEmpty() ? QByteArray() : m_settings.Value(Gbk(keys::Script), recordKey);
    m_script = script == "s2t" ? Script::ToTraditional : script == "t2s" ? Script::ToSimplified : Script::AsStored;
    // Dropped first, or a book shown as stored would keep the converter of the book before it.
    m_converter.reset();
    if (const auto direction = Direction())
        m_converter = std::make_unique<core::ScriptConverter>(*direction);
    m_hideRepeated = !recordKey.isEmpty() && m_settings.Value(Gbk(keys::HideRepeated), recordKey) == Gbk(u"开");
    m_bookCleaning = bookDir.isEmpty() ? QList<core::CleaningRule>()
                                       : core::ReadCleaningRules(core::BookCleaningFile(bookDir), Gbk(keys::Cleaning));
    m_everyBookCleaning = core::ReadCleaningRules(m_settings.Document(), Gbk(keys::Cleaning));
    ReadLayout();
}

void BookDisplayOptions::ReadLayout()
{
    const auto number = [this](const keys::Key &setting, int maximum) {
        return core::SettingInt(m_settings.Value(setting), core::IntFromText(Gbk(setting.fallback)), 0, maximum);
    };
    // The upper limits 3 and 4 are the ones SetParagraphLayout clamps to; change them together.
    m_paragraphGap = number(keys::LayoutParagraphGap, 3);
    m_indent = number(keys::LayoutIndent, 4);
}

void BookDisplayOptions::SetReflow(Reflow reflow)
{
    if (m_key.isEmpty())
        return;
    const QByteArray value = reflow == Reflow::On ? Gbk(u"开") : reflow == Reflow::Off ? Gbk(u"关") : QByteArray();
    // A setting of the reader's comfort: a file that cannot be written keeps the old one.
    m_settings.Write(Gbk(keys::Reflow), m_key, value);
    // Set whatever became of the write, so the choice holds for this book until the next ReadFor.
    m_reflow = reflow;
}

void BookDisplayOptions::SetScript(Script script)
{
    if (m_key.isEmpty())
        return;
    const QByteArray value = script == Script::ToTraditional  ? QByteArray("s2t")
                             : script == Script::ToSimplified ? QByteArray("t2s")
                                                              : QByteArray();
    m_settings.Write(Gbk(keys::Script), m_key, value);
    m_script = script;
    m_converter.reset();
    if (const auto direction = Direction())
        m_converter = std::make_unique<core::ScriptConverter>(*direction);
}

void BookDisplayOptions::SetHideRepeated(bool hide)
{
    if (m_key.isEmpty())
        return;
    m_settings.Write(Gbk(keys::HideRepeated), m_key, hide ? Gbk(u"开") : QByteArray());
    m_hideRepeated = hide;
}

void BookDisplayOptions::SetParagraphLayout(int paragraphGap, int indent)
{
    // Clamped before the write, so the file and the members agree: a gap of 7 is kept as 3, an
    // indent of -1 as 0.
    m_paragraphGap = qBound(0, paragraphGap, 3);
    m_indent = qBound(0, indent, 4);
    m_settings.Write({Settings::Entry(keys::LayoutParagraphGap, core::DecimalText(m_paragraphGap)),
                      Settings::Entry(keys::LayoutIndent, core::DecimalText(m_indent))});
}

bool BookDisplayOptions::SetCleaningRules(const QList<core::CleaningRule> &book,
                                          const QList<core::CleaningRule> &everyBook)
{
    if (m_bookDir.isEmpty())
        return false;
    // The book's rules are written first; if that fails, the settings file is not touched. The
    // result is true only when both were kept.
    const bool kept = core::KeepCleaningRules(core::BookCleaningFile(m_bookDir), Gbk(keys::Cleaning), book)
                      && m_settings.Change([&everyBook](const core::IniDocument &now) {
                             // Built from the document handed to the callback, not from a copy
                             // read earlier.
                             return core::CleaningRuleEntries(now, Gbk(keys::Cleaning), everyBook);
                         });
    // Both lists are read back instead of taken from the arguments, so after a failure in either
    // step the members still show what the files hold.
    m_bookCleaning = core::ReadCleaningRules(core::BookCleaningFile(m_bookDir), Gbk(keys::Cleaning));
    m_everyBookCleaning = core::ReadCleaningRules(m_settings.Document(), Gbk(keys::Cleaning));
    return kept;
}

std::optional<core::ScriptConverter::Direction> BookDisplayOptions::DirectionOf(Script script)
{
    switch (script) {
    case Script::ToTraditional:
        return core::ScriptConverter::Direction::SimplifiedToTraditional;
    case Script::ToSimplified:
        return core::ScriptConverter::Direction::TraditionalToSimplified;
    case Script::AsStored:
        break;
    }
    // No direction means no converter is made, and InShownScript returns the text unchanged.
    return std::nullopt;
}

QByteArray BookDisplayOptions::InShownScript(const QByteArray &text) const
{
    return m_converter ? m_converter->Convert(text) : text;
}

core::DisplayOptions BookDisplayOptions::Display(bool join, const QSet<QByteArray> *hidden) const
{
    core::DisplayOptions options;
    options.join = join;
    // A borrowed pointer: SetScript and ReadFor replace the converter, so options obtained earlier
    // must not be used after either call. The hidden set is borrowed from the caller in the same
    // way.
    options.converter = m_converter.get();
    options.paragraphGap = m_paragraphGap;
    options.indent = m_indent;
    options.hidden = m_hideRepeated ? hidden : nullptr;
    return options;
}

// Unlike Display, this passes on the script direction and the contents of the hidden set, not
// pointers to them. Paragraph gap and indent are left out, and a null set is accepted.
core::ShownForm BookDisplayOptions::SearchForm(bool join, const QSet<QByteArray> *hidden) const
{
    core::ShownForm form;
    form.join = join;
    form.script = Direction();
    if (m_hideRepeated && hidden)
        form.hidden = *hidden;
    form.cleaning = CleaningRules();
    return form;
}

} // namespace reader
