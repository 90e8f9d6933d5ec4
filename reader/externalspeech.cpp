/*
 * Speaks one sentence at a time by running an outside program, and tells the listener how it
 * ended. Say stops the previous process and starts a new one, whose signals lead to Finish or
 * Fail. Both call Stop, which leaves m_process null, before they call the listener.
 */
#include "externalspeech.h"

#include "core/codepage.h"

#include <csignal>

namespace reader {

using namespace Qt::StringLiterals;

ExternalSpeech::ExternalSpeech(const QString &commandLine, QObject *parent)
    : QObject(parent), m_command(QProcess::splitCommand(commandLine))
{
}

ExternalSpeech::~ExternalSpeech()
{
    Stop();
}

QStringList ExternalSpeech::CommandFor(const QString &sentence) const
{
    QStringList command = m_command;
    // Starts at 1 so that the program's name is never altered. The replacement stays inside its
    // argument, so spaces or quotes in the sentence cannot split it.
    for (qsizetype k = 1; k < command.size(); ++k)
        command[k].replace(u"{text}"_s, sentence);
    return command;
}

void ExternalSpeech::Say(const QString &sentence)
{
    Stop();
    if (m_command.isEmpty()) {
        if (m_listener)
            m_listener(Event::Failed, core::Gbk(u"没有设置朗读程序。"));
        return;
    }
    const QStringList command = CommandFor(sentence);
    const bool onInput = !m_command.mid(1).join(u'\n').contains(u"{text}"_s);
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, &ExternalSpeech::Finish);
    connect(m_process, &QProcess::errorOccurred, this, &ExternalSpeech::Fail);
    m_process->start(command.first(), command.mid(1));
    if (onInput) {
        m_process->write(sentence.toUtf8() + '\n');
        // The program sees the end of its input once the sentence is written; one that reads to
        // the end would otherwise wait forever.
        m_process->closeWriteChannel();
    }
}

void ExternalSpeech::Pause()
{
    // The id is 0 when no process runs, and kill with 0 would signal the reader's own process
    // group.
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void ExternalSpeech::Resume()
{
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

void ExternalSpeech::Stop()
{
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    // Disconnected before the kill, or the killed process would be reported to the listener as a
    // failure.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        Resume();
        process->kill();
        process->waitForFinished(1000);
    }
    // Stop may run inside a signal of this very process (from Finish or Fail), so it must not be
    // deleted at once.
    process->deleteLater();
}

void ExternalSpeech::Finish(int exitCode, QProcess::ExitStatus status)
{
    const QString program = m_command.value(0);
    // Comes before the listener is called: a listener that answers with Say for the next sentence
    // would otherwise have its new process stopped here.
    Stop();
    if (!m_listener)
        return;
    if (status == QProcess::NormalExit && exitCode == 0)
        m_listener(Event::Finished, {});
    else
        m_listener(Event::Failed, core::Gbk(u"朗读程序出错（退出码 ") + QByteArray::number(exitCode)
                                      + core::Gbk(u"）：") + core::ToGbk(program));
}

void ExternalSpeech::Fail(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;  // a crash or a bad exit is told by Finish
    const QString program = m_command.value(0);
    Stop();
    if (m_listener)
        m_listener(Event::Failed, core::Gbk(u"找不到朗读程序，或它不能运行：") + core::ToGbk(program)
                                      + core::Gbk(u"\n请安装它（例如 espeak-ng），或在设置中改用别的朗读程序。"));
}

} // namespace reader
