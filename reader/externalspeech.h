#pragma once

#include "speechengine.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

namespace reader {

// A speech program the reader names, such as "espeak-ng -v cmn" or
// "piper --model zh.onnx --output-raw": run without a shell (the command line is split into
// program and arguments once), with the sentence as the one argument where "{text}" stands,
// else on its standard input. No text of a book can reach a shell. A sentence is finished when
// the program exits 0; a program that cannot start or fails is Failed, with its name.
class ExternalSpeech : public QObject, public SpeechEngine
{
    Q_OBJECT

public:
    explicit ExternalSpeech(const QString &commandLine, QObject *parent = nullptr);
    ~ExternalSpeech() override;

    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Say(const QString &sentence) override;
    void Pause() override;
    void Resume() override;
    void Stop() override;

    // The program and the arguments the sentence would be run with (for tests and messages).
    QStringList CommandFor(const QString &sentence) const;

private:
    void Finish(int exitCode, QProcess::ExitStatus status);
    void Fail(QProcess::ProcessError error);

    QStringList m_command;
    Listener m_listener;
    QProcess *m_process = nullptr;
};

} // namespace reader
