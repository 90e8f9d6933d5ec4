#pragma once

#include "settings.h"

#include "core/cleaningrules.h"
#include "core/reflow.h"
#include "core/scriptconverter.h"
#include "core/shownsearch.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace reader {

// How a book's pages are shown, read once when a book opens and written as the reader
// changes it:
// - per book, under the book's record key: joining hard-wrapped lines (section "断行合并",
//   "开" or "关"; none for automatic), the script (section "简繁转换", "s2t" or "t2s"; none
//   for as stored), leaving out repeated lines (section "隐藏重复行", "开");
// - for every book: the paragraph layout (section "版式": gap 0–3, indent 0–4);
// - cleaning rules: the book's own in its cache folder, then those for every book in the
//   settings file (section "净化").
// A missing or broken value is its default. A value that cannot be written keeps the one
// before in the file; the setting holds for the rest of the session.
class BookDisplayOptions
{
public:
    enum class Reflow { Auto, On, Off };
    enum class Script { AsStored, ToTraditional, ToSimplified };

    explicit BookDisplayOptions(Settings &settings);
    ~BookDisplayOptions();

    // Reads the options of the book with the record key and the cleaning rules of its cache
    // folder; with an empty key (no book), the defaults and the layout alone.
    void ReadFor(const QByteArray &recordKey, const QString &bookDir);

    Reflow ReflowSetting() const { return m_reflow; }
    Script ScriptSetting() const { return m_script; }
    bool HideRepeated() const { return m_hideRepeated; }
    int ParagraphGap() const { return m_paragraphGap; }
    int Indent() const { return m_indent; }
    const QList<core::CleaningRule> &BookCleaningRules() const { return m_bookCleaning; }
    const QList<core::CleaningRule> &EveryBookCleaningRules() const { return m_everyBookCleaning; }
    QList<core::CleaningRule> CleaningRules() const { return m_bookCleaning + m_everyBookCleaning; }

    // Changes and writes one option of the book read last (nothing without one).
    void SetReflow(Reflow reflow);
    void SetScript(Script script);
    void SetHideRepeated(bool hide);
    // Kept within their bounds, for every book.
    void SetParagraphLayout(int paragraphGap, int indent);
    // Keeps the rules (the book's in its cache folder, the others in the settings file) and
    // reads them back; false when they could not be kept.
    bool SetCleaningRules(const QList<core::CleaningRule> &book, const QList<core::CleaningRule> &everyBook);

    // Whether lines are joined, given whether the book reads as hard-wrapped.
    bool Joins(bool looksHardWrapped) const
    {
        return m_reflow == Reflow::On || (m_reflow == Reflow::Auto && looksHardWrapped);
    }
    // The conversion the script setting asks for; none to show the text as stored.
    std::optional<core::ScriptConverter::Direction> Direction() const { return DirectionOf(m_script); }
    static std::optional<core::ScriptConverter::Direction> DirectionOf(Script script);
    // GBK text in the script pages are shown in.
    QByteArray InShownScript(const QByteArray &text) const;
    const core::ScriptConverter *Converter() const { return m_converter.get(); }

    // What the page is made of with these options (the cleaning rules apart); hidden, when
    // repeated lines are left out, must outlive the result.
    core::DisplayOptions Display(bool join, const QSet<QByteArray> *hidden) const;
    // What a search goes by to find what the view shows.
    core::ShownForm SearchForm(bool join, const QSet<QByteArray> *hidden) const;

private:
    void ReadLayout();

    Settings &m_settings;
    QByteArray m_key;
    QString m_bookDir;
    Reflow m_reflow = Reflow::Auto;
    Script m_script = Script::AsStored;
    std::unique_ptr<core::ScriptConverter> m_converter;
    bool m_hideRepeated = false;
    int m_paragraphGap = 0;
    int m_indent = 0;
    QList<core::CleaningRule> m_bookCleaning;
    QList<core::CleaningRule> m_everyBookCleaning;
};

} // namespace reader
