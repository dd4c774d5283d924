#pragma once
// What the streaming tests share: a loopback server, a test clock, audio made to measure, and a way to run one
// session to its end.

#include "Speech/Streaming/StreamingSpeech.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/SpeechServices.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

namespace zindle::testing {

inline std::vector<float> voiced(qsizetype samples)
{
    return std::vector<float>(size_t(samples), 0.1f);
}

inline std::vector<float> silence(qsizetype samples)
{
    return std::vector<float>(size_t(samples), 0.0f);
}

// The sentence of what `task` threw, or a note that it did not throw one.
template <class T>
QString failureOf(Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure& failure) {
        return failure.sentence();
    } catch (const TaskCancelled&) {
        return QStringLiteral("(cancelled)");
    }
    return QStringLiteral("(no failure)");
}

// The words that the failure of `task` kept, after the failure's sentence; "(no words)" when it kept none.
template <class T>
std::pair<QString, QString> keptWordsOf(Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const StreamEndedEarly& early) {
        return {early.sentence(), early.words()};
    } catch (const Failure& failure) {
        return {failure.sentence(), QStringLiteral("(no words)")};
    }
    return {QStringLiteral("(no failure)"), QString()};
}

// Waits until the client has the service's `connection`th connection of the test open. The service accepts one
// before the client has read the answer to its handshake, and a connection still opening is dropped with no close
// code to send; the client answers a ping only once it is open.
inline bool clientHasOpened(LoopbackSpeechService& service, int connection = 1)
{
    if (!runUntil([&] { return service.connections == connection && service.peer; }))
        return false;
    bool open = false;
    const QMetaObject::Connection pong =
        QObject::connect(service.peer, &QWebSocket::pong, service.peer, [&open] { open = true; });
    service.peer->ping();
    const bool answered = runUntil([&] { return open; });
    QObject::disconnect(pong);
    return answered;
}

class StreamingTest : public ::testing::Test
{
protected:
    // Feeds `chunks`, ends the audio and returns the session's result.
    static Task<QString> transcribe(std::shared_ptr<StreamingSpeech> speech, std::vector<std::vector<float>> chunks)
    {
        for (std::vector<float>& chunk : chunks)
            speech->input->send(std::move(chunk));
        speech->input->close();
        co_return co_await speech->result;
    }

    TestClock clock;
    LoopbackServer server;
    QStringList pauses;
    PauseCallback onPause = [this](const QString& text) { pauses << text; };
};

} // namespace zindle::testing
