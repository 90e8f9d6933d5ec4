#pragma once

#include "settingkeys.h"
#include "settings.h"
#include "settingsview.h"

#include <QByteArray>
#include <QString>

namespace reader {

// The display settings in the settings file, and their way into and out of the window.
class SettingsStore
{
public:
    explicit SettingsStore(Settings &settings);

    // The value of the key; defaultValue when the file, section or key is missing.
    QByteArray ReadSetting(QByteArrayView section, QByteArrayView key,
                           QByteArrayView defaultValue = {}) const;
    bool WriteSetting(QByteArrayView section, QByteArrayView key, QByteArrayView value) const;

    // Applies colours, font and the full-screen check to the window. A key that is missing
    // takes the value of a new settings file; a key that is present is used as it stands.
    void LoadSettings(SettingsView &view) const;

    // Writes every display setting from the window in one replacement of the file, then says
    // so: "写入新配置保存成功", or, when the file could not be written and keeps its old
    // content, the failure. Returns whether the settings were written.
    bool SaveSettings(SettingsView &view) const;

    // The content of a new settings file: 157 bytes of GBK with CR LF line ends.
    static QByteArray DefaultSettings();

    static QByteArray SavedMessage();
    static QByteArray SaveFailedMessage();

private:
    QByteArray Read(const keys::Key &key) const;

    Settings &m_settings;
};

} // namespace reader
