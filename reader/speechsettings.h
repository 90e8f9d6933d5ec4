#pragma once

#include "settingkeys.h"
#include "settings.h"

#include <QString>

namespace reader {

// How the book is read aloud and scrolled by itself, as section "朗读" of the settings file
// keeps it. Every field has its default when its key is missing or broken, so a file written
// before reading aloud existed reads as a new one.
struct SpeechSettings
{
    enum class Engine { System, External };

    static constexpr int LeastLevel = -10;  // rate and pitch, in tenths of the voice's range
    static constexpr int MostLevel = 10;
    static constexpr int LeastScrollSpeed = 1;  // lines per minute
    static constexpr int MostScrollSpeed = 600;

    Engine engine = Engine::System;
    QString command = QString::fromUtf16(keys::AloudCommand.fallback);  // the external engine's command line
    QString voice;    // the system voice's name; empty for the first Chinese one
    int rate = 0;
    int pitch = 0;
    int scrollSpeed = 20;

    static SpeechSettings Read(const Settings &file);
    // With a file named: as read through a settings object of its own.
    static SpeechSettings Read(const QString &settingsFile);
    // False when the file could not be written (the settings before stay).
    bool Write(Settings &file) const;
    bool Write(const QString &settingsFile) const;

    bool operator==(const SpeechSettings &) const = default;
};

} // namespace reader
