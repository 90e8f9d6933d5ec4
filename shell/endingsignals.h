#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace shell {

// Turns the signals that ask a program to end (SIGTERM, SIGHUP, SIGINT: a logout, a closed
// terminal, Ctrl+C, a service manager) into a Qt signal on the event loop, so the program can
// keep what it must and end cleanly instead of dying in the middle of it. The signal handler
// itself only writes the signal's number into a pipe. One instance at a time; the handlers
// stay the default ones before it is made and after it is gone.
class EndingSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndingSignals(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals &) = delete;
    EndingSignals &operator=(const EndingSignals &) = delete;

Q_SIGNALS:
    // On the event loop, once per signal received.
    void arrived(int signalNumber);

private:
    void ReadPipe();

    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace shell
