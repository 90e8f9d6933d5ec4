/*
 * Speaks one sentence at a time through QTextToSpeech and turns the engine's state changes into
 * Finished or Failed events for one listener. Say checks Problem first, then marks a sentence as
 * under way; Changed reports its end and clears the mark. State changes that arrive with no
 * sentence under way are dropped.
 */
#include "qtspeech.h"

#include "core/codepage.h"

#include <QVoice>

namespace reader {

QtSpeech::QtSpeech(const QString &engineName, QObject *parent)
    : QObject(parent),
      m_speech(engineName.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engineName, this))
{
    connect(m_speech, &QTextToSpeech::stateChanged, this, &QtSpeech::Changed);
    // The first Chinese locale wins, whatever its territory. With none, the engine keeps its own
    // locale, which Problem then refuses unless it is Chinese.
    for (const QLocale &locale : m_speech->availableLocales()) {
        if (locale.language() == QLocale::Chinese) {
            m_speech->setLocale(locale);
            break;
        }
    }
}

QByteArray QtSpeech::MissingVoiceMessage()
{
    // Installed packages are no proof of a voice: the speech service may not run, or find no
    // sound device, so both causes are named rather than an install that may have been done.
    return core::Gbk(u"没有找到可用的中文语音，无法朗读。\n朗读需要 speech-dispatcher、speech-dispatcher-espeak-ng 和 "
                     u"qt6-speech-speechd-plugin（espeak-ng 的 cmn 语音说普通话）；都已安装时，可能是语音服务没有运行"
                     u"或找不到声音输出设备。也可改用外部朗读程序（例如 espeak-ng -v cmn）。按眼睛阅读不受影响。");
}

QByteArray QtSpeech::SpeakingFailedMessage()
{
    return core::Gbk(u"朗读中断：语音服务没能读出这一句（可能找不到声音输出设备，或语音服务出错）。"
                     u"也可改用外部朗读程序（例如 espeak-ng -v cmn）。按眼睛阅读不受影响。");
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
        // This runs before Say returns, so a listener must be ready for Failed inside its own
        // call.
        if (m_listener)
            m_listener(Event::Failed, problem);
        return;
    }
    // Set before say(), so that a state change raised during that call is not dropped.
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
    // Cleared first: stopping brings the engine back to Ready, which Changed would otherwise
    // report as Finished.
    m_speaking = false;
    m_speech->stop();
}

void QtSpeech::Changed(QTextToSpeech::State state)
{
    if (!m_speaking)
        return;
    if (state == QTextToSpeech::Ready) {
        // Cleared before the listener runs, because ReadAloud answers Finished by calling Say for
        // the next sentence; clearing it afterwards would lose that sentence's end.
        m_speaking = false;
        if (m_listener)
            m_listener(Event::Finished, {});
    } else if (state == QTextToSpeech::Error) {
        m_speaking = false;
        if (m_listener)
            m_listener(Event::Failed, SpeakingFailedMessage());
    }
}

} // namespace reader
