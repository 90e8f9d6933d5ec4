#pragma once

#include "speechengine.h"

#include <QObject>
#include <QStringList>
#include <QTextToSpeech>

namespace reader {

// Qt's text-to-speech (on Linux through speech-dispatcher) as a SpeechEngine: a sentence is
// finished when the engine is ready again after speaking it. A Chinese voice is chosen when
// the engine has one. Without a working engine or a voice, Say fails with a message naming
// what it needs; a sentence the engine fails to speak fails with a message of its own.
class QtSpeech : public QObject, public SpeechEngine
{
    Q_OBJECT

public:
    explicit QtSpeech(const QString &engineName = {}, QObject *parent = nullptr);

    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Say(const QString &sentence) override;
    void Pause() override;
    void Resume() override;
    void Stop() override;

    void SetRate(double rate) { m_speech->setRate(rate); }    // -1 to 1
    void SetPitch(double pitch) { m_speech->setPitch(pitch); }  // -1 to 1
    // The voices of the language chosen (Chinese when the engine has it), by name; a name the
    // engine does not know keeps the voice it has.
    QStringList VoiceNames() const;
    void SetVoiceName(const QString &name);

    // Why no sentence can be spoken; empty when the engine has a voice.
    QByteArray Problem() const;
    static QByteArray MissingVoiceMessage();
    // A sentence begun that the engine could not speak (its service or sound output failed).
    static QByteArray SpeakingFailedMessage();

private:
    void Changed(QTextToSpeech::State state);

    QTextToSpeech *m_speech;
    Listener m_listener;
    bool m_speaking = false;
};

} // namespace reader
