#include "qtspeech.h"

#include "core/codepage.h"

#include <QVoice>

namespace reader {

QtSpeech::QtSpeech(const QString &engineName, QObject *parent)
    : QObject(parent),
      m_speech(engineName.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engineName, this))
{
    connect(m_speech, &QTextToSpeech::stateChanged, this, &QtSpeech::Changed);
    for (const QLocale &locale : m_speech->availableLocales()) {
        if (locale.language() == QLocale::Chinese) {
            m_speech->setLocale(locale);
            break;
        }
    }
}

QByteArray QtSpeech::MissingVoiceMessage()
{
    return core::Gbk(u"没有可用的中文语音，无法朗读。\n请安装 speech-dispatcher、speech-dispatcher-espeak-ng 和 "
                     u"qt6-speech-speechd-plugin（espeak-ng 的 cmn 语音说普通话），"
                     u"或改用外部朗读程序（例如 espeak-ng -v cmn）。按眼睛阅读不受影响。");
}

QByteArray QtSpeech::Problem() const
{
    if (m_speech->state() == QTextToSpeech::Error || m_speech->availableVoices().isEmpty()
        || m_speech->locale().language() != QLocale::Chinese)
        return MissingVoiceMessage();
    return {};
}

QStringList QtSpeech::VoiceNames() const
{
    QStringList names;
    for (const QVoice &voice : m_speech->availableVoices())
        names.append(voice.name());
    return names;
}

void QtSpeech::SetVoiceName(const QString &name)
{
    for (const QVoice &voice : m_speech->availableVoices()) {
        if (voice.name() == name) {
            m_speech->setVoice(voice);
            return;
        }
    }
}

void QtSpeech::Say(const QString &sentence)
{
    if (const QByteArray problem = Problem(); !problem.isEmpty()) {
        if (m_listener)
            m_listener(Event::Failed, problem);
        return;
    }
    m_speaking = true;
    m_speech->say(sentence);
}

void QtSpeech::Pause()
{
    m_speech->pause();
}

void QtSpeech::Resume()
{
    m_speech->resume();
}

void QtSpeech::Stop()
{
    m_speaking = false;
    m_speech->stop();
}

void QtSpeech::Changed(QTextToSpeech::State state)
{
    if (!m_speaking)
        return;
    if (state == QTextToSpeech::Ready) {
        m_speaking = false;
        if (m_listener)
            m_listener(Event::Finished, {});
    } else if (state == QTextToSpeech::Error) {
        m_speaking = false;
        if (m_listener)
            m_listener(Event::Failed, MissingVoiceMessage());
    }
}

} // namespace reader
