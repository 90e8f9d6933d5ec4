/*
 * Carries the display settings between the settings file and the window, with DisplayValues as the
 * typed form in between. The table keys::DisplaySettings drives reading, saving and the text of a
 * new file; each row joins a key to a field of DisplayValues. Loading turns text into fields and
 * then into calls on the view, and saving goes the other way. A row added to the table also needs
 * its field handled in LoadSettings and SaveSettings, which name the fields one by one.
 */
#include "settingsstore.h"

#include "core/codepage.h"
#include "core/inifile.h"
#include "core/numbertext.h"

#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace reader {

using core::Gbk;

SettingsStore::SettingsStore(Settings &settings) : m_settings(settings) {}

QByteArray SettingsStore::ReadSetting(QByteArrayView section, QByteArrayView key,
                                      QByteArrayView defaultValue) const
{
    return m_settings.Value(section, key, defaultValue);
}

bool SettingsStore::WriteSetting(QByteArrayView section, QByteArrayView key, QByteArrayView value) const
{
    return m_settings.Write(section, key, value);
}

QByteArray SettingsStore::Read(const keys::Key &key) const
{
    return ReadSetting(Gbk(key.section), Gbk(key.name), Gbk(key.fallback));
}

namespace {

// Each value read by its key's rule.
DisplayValues ReadValues(const std::function<QByteArray(const keys::Key &)> &read)
{
    DisplayValues values;
    for (const keys::Setting &setting : keys::DisplaySettings) {
        const QByteArray text = read(setting.key);
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(values.*field)>;
                // The type of the field selects the conversion: truth text for bool, the bytes
                // unchanged for QByteArray, and for the rest a number converted to the field's own
                // type.
                if constexpr (std::is_same_v<Value, bool>)
                    values.*field = core::TextIsTrue(text);
                else if constexpr (std::is_same_v<Value, QByteArray>)
                    values.*field = text;
                else
                    values.*field = Value(core::IntFromText(text));
            },
            setting.field);
    }
    return values;
}

// The reverse of ReadValues. The values are const here, so const must be stripped along with the
// reference, or the comparisons with bool and QByteArray would not match.
QByteArray TextOf(const DisplayValues &values, const keys::Setting &setting)
{
    return std::visit(
        [&](auto field) -> QByteArray {
            using Value = std::remove_cvref_t<decltype(values.*field)>;
            if constexpr (std::is_same_v<Value, bool>)
                return core::BoolText(values.*field);
            else if constexpr (std::is_same_v<Value, QByteArray>)
                return values.*field;
            else
                return core::DecimalText(values.*field);
        },
        setting.field);
}

} // namespace

void SettingsStore::LoadSettings(SettingsView &view) const
{
    const DisplayValues values = ReadValues([this](const keys::Key &key) { return Read(key); });
    view.SetTextColor(values.textColor);
    view.SetBackgroundColor(values.backgroundColor);
    // The pickers get the colours read back from the view, so they show what the view reports
    // after the change.
    view.SetBackgroundPickerColor(view.BackgroundColor());
    view.SetTextPickerColor(view.TextColor());

    const int dpi = view.ScreenDpiY();
    // Starts from the font the view has now, so a property not set below keeps its value.
    LogicalFont font = view.ViewFont();
    font.SetAngle(values.angle);
    font.SetUnderline(values.underline);
    font.SetStrikeout(values.strikeout);
    font.SetItalic(values.italic);
    font.SetBold(values.bold);
    font.SetSize(values.fontSize, dpi);
    font.SetName(values.fontName);
    view.SetViewFont(font);

    // The check is set first because the switch acts by it. With the check off the switch is not
    // run.
    view.SetFullScreenChecked(values.hideChapterList);
    if (view.FullScreenChecked())
        view.RunFullScreenSwitch();
}

bool SettingsStore::SaveSettings(SettingsView &view) const
{
    // Uses the same screen DPI as LoadSettings, which the font size depends on.
    const FontDescription font = view.ViewFont().ToFontDescription(view.ScreenDpiY());
    DisplayValues values;
    values.textColor = view.TextColor();
    values.backgroundColor = view.BackgroundColor();
    values.angle = font.angle;
    values.underline = font.underline;
    values.strikeout = font.strikeout;
    values.italic = font.italic;
    values.bold = font.bold;
    values.fontSize = font.size;
    values.fontName = font.name;
    values.hideChapterList = view.FullScreenChecked();
    QList<core::IniEntry> entries;
    for (const keys::Setting &setting : keys::DisplaySettings)
        entries.append({Gbk(setting.key.section), Gbk(setting.key.name), TextOf(values, setting)});
    const bool saved = m_settings.Write(entries);
    view.ShowMessage(saved ? SavedMessage() : SaveFailedMessage());
    return saved;
}

QByteArray SettingsStore::DefaultSettings()
{
    QByteArray text;
    const char16_t *section = nullptr;
    for (const keys::Setting &setting : keys::DisplaySettings) {
        const keys::Key &key = setting.key;
        // A header is written where the section differs from the row before, so the rows of one
        // section must stand together in the table. Rows of sections A, A, B give [A], two keys,
        // [B], one key. The views compare the text; bare pointers would compare addresses.
        if (!section || QStringView(section) != QStringView(key.section)) {
            section = key.section;
            text += '[' + Gbk(section) + "]\r\n";
        }
        text += Gbk(key.name) + '=' + Gbk(key.fallback) + "\r\n";
    }
    return text;
}

QByteArray SettingsStore::SavedMessage()
{
    return Gbk(u"写入新配置保存成功");
}

QByteArray SettingsStore::SaveFailedMessage()
{
    return Gbk(u"写入新配置失败：配置文件无法写入，原有配置保持不变。");
}

} // namespace reader
