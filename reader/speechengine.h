#pragma once

#include <QString>

#include <functional>

namespace reader {

// A voice that speaks one sentence at a time. Say starts a sentence; when it has been spoken
// the listener hears Finished, when the engine could not speak it Failed with the reason (GBK
// message for the reader). Stop ends the sentence at once, and no event follows it.
class SpeechEngine
{
public:
    enum class Event { Finished, Failed };
    using Listener = std::function<void(Event event, const QByteArray &problem)>;

    virtual ~SpeechEngine() = default;
    virtual void SetListener(Listener listener) = 0;
    virtual void Say(const QString &sentence) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

} // namespace reader
