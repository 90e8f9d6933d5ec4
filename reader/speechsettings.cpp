/*
 * Converts the reading-aloud and scrolling settings between the file's GBK text and a
 * SpeechSettings value. The overloads taking a path build a Settings object for that one call and
 * pass it on. Numbers are held to the same limits in both directions.
 */
#include "speechsettings.h"

#include "settingkeys.h"

#include "core/codepage.h"
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/fileio.h"
#include "core/numbertext.h"

namespace reader {

namespace {

core::IniEntry Entry(const keys::Key &key, const QByteArray &value)
{
    return {core::Gbk(key.section), core::Gbk(key.name), value};
}

} // namespace

SpeechSettings SpeechSettings::Read(const QString &settingsFile)
{
    return Read(Settings(settingsFile));
}

bool SpeechSettings::Write(const QString &settingsFile) const
{
    Settings file(settingsFile);
    return Write(file);
}

SpeechSettings SpeechSettings::Read(const Settings &file)
{
    const auto text = [&file](const keys::Key &key) { return file.Value(key); };
    const auto number = [&text](const keys::Key &key, int minimum, int maximum) {
        // The fallback is kept as text in the key table, so it is turned into a number before it
        // can serve as the default.
        return core::SettingInt(text(key), core::IntFromText(core::Gbk(key.fallback)), minimum, maximum);
    };
    SpeechSettings settings;
    // Any text other than this exact word selects the system engine.
    settings.engine = text(keys::AloudEngine) == core::Gbk(u"外部") ? Engine::External : Engine::System;
    settings.command = core::FromGbk(text(keys::AloudCommand));
    // Value uses the fallback for a missing key only; a command that is present but blank is
    // replaced here.
    if (settings.command.trimmed().isEmpty())
        settings.command = QString::fromUtf16(keys::AloudCommand.fallback);
    settings.voice = core::FromGbk(text(keys::AloudVoice));
    settings.rate = number(keys::AloudRate, LeastLevel, MostLevel);
    settings.pitch = number(keys::AloudPitch, LeastLevel, MostLevel);
    settings.scrollSpeed = number(keys::AutoScrollSpeed, LeastScrollSpeed, MostScrollSpeed);
    return settings;
}

bool SpeechSettings::Write(Settings &file) const
{
    // A command line holding a line break could not be read back as one value.
    QString line = command;
    // Each character is replaced by itself, so a CR LF pair becomes two spaces.
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    // All six keys go in one batch. Numbers are clamped on the way out: a rate of 15 is written as
    // 10, a scroll speed of 0 as 1.
    return file.Write(
        {Entry(keys::AloudEngine, core::Gbk(engine == Engine::External ? u"外部" : u"系统")),
         Entry(keys::AloudCommand, core::ToGbk(line)), Entry(keys::AloudVoice, core::ToGbk(voice)),
         Entry(keys::AloudRate, core::DecimalText(qBound(LeastLevel, rate, MostLevel))),
         Entry(keys::AloudPitch, core::DecimalText(qBound(LeastLevel, pitch, MostLevel))),
         Entry(keys::AutoScrollSpeed, core::DecimalText(qBound(LeastScrollSpeed, scrollSpeed, MostScrollSpeed)))});
}

} // namespace reader
