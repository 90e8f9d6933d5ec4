#include "settingsstore.h"

#include "core/codepage.h"
#include "core/inifile.h"
#include "core/numbertext.h"

#include <utility>

namespace reader {

using core::Gbk;

SettingsStore::SettingsStore(QString settingsFile) : m_settingsFile(std::move(settingsFile)) {}

QByteArray SettingsStore::ReadSetting(QByteArrayView section, QByteArrayView key,
                                      QByteArrayView defaultValue) const
{
    return core::ReadIniText(m_settingsFile, section, key, defaultValue);
}

bool SettingsStore::WriteSetting(QByteArrayView section, QByteArrayView key, QByteArrayView value) const
{
    return core::WriteIniText(m_settingsFile, section, key, value);
}

QByteArray SettingsStore::Read(const keys::Key &key) const
{
    return ReadSetting(Gbk(key.section), Gbk(key.name), Gbk(key.fallback));
}

void SettingsStore::LoadSettings(SettingsView &view) const
{
    view.SetTextColor(quint32(core::IntFromText(Read(keys::TextColor))));
    view.SetBackgroundColor(quint32(core::IntFromText(Read(keys::BackgroundColor))));
    view.SetBackgroundPickerColor(view.BackgroundColor());
    view.SetTextPickerColor(view.TextColor());

    const int dpi = view.ScreenDpiY();
    LogicalFont font = view.ViewFont();
    font.SetAngle(core::IntFromText(Read(keys::Angle)));
    font.SetUnderline(core::TextIsTrue(Read(keys::Underline)));
    font.SetStrikeout(core::TextIsTrue(Read(keys::Strikeout)));
    font.SetItalic(core::TextIsTrue(Read(keys::Italic)));
    font.SetBold(core::TextIsTrue(Read(keys::Bold)));
    font.SetSize(core::IntFromText(Read(keys::FontSize)), dpi);
    font.SetName(Read(keys::FontName));
    view.SetViewFont(font);

    view.SetFullScreenChecked(core::TextIsTrue(Read(keys::HideChapterList)));
    if (view.FullScreenChecked())
        view.RunFullScreenSwitch();
}

bool SettingsStore::SaveSettings(SettingsView &view) const
{
    const FontSpec font = view.ViewFont().ToFontSpec(view.ScreenDpiY());
    const std::pair<keys::Key, QByteArray> values[] = {
        {keys::TextColor, core::DecimalText(view.TextColor())},
        {keys::BackgroundColor, core::DecimalText(view.BackgroundColor())},
        {keys::Angle, core::DecimalText(font.angle)},
        {keys::Underline, core::BoolText(font.underline)},
        {keys::Strikeout, core::BoolText(font.strikeout)},
        {keys::Italic, core::BoolText(font.italic)},
        {keys::Bold, core::BoolText(font.bold)},
        {keys::FontSize, core::DecimalText(font.size)},
        {keys::FontName, font.name},
        {keys::HideChapterList, core::BoolText(view.FullScreenChecked())},
    };
    QList<core::IniEntry> entries;
    for (const auto &[key, value] : values)
        entries.append({Gbk(key.section), Gbk(key.name), value});
    const bool saved = core::WriteIniValues(m_settingsFile, entries);
    view.ShowMessage(saved ? SavedMessage() : SaveFailedMessage());
    return saved;
}

QByteArray SettingsStore::DefaultSettings()
{
    QByteArray text;
    const char16_t *section = nullptr;
    for (const keys::Key &key : keys::DisplaySettings) {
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
