#pragma once
// One live streaming transcription: audio goes to a speech service while the user speaks, and the run returns the
// whole transcript once the service has answered for all of it, or fails with one sentence. A run that fails after
// the service had recognised words (it dropped the connection, never closed the stream, or sent something
// unreadable) fails with StreamEndedEarly, which carries them, so that no recognised word is lost.
// The provider id picks the run from the table of streaming providers; an id it does not hold reads Deepgram's
// messages.
//
// `input` may be fed and finished from any thread (the microphone's feeds it directly); the session, its socket and
// its runs belong to the main thread. The run holds the socket and the audio but not the session, and releasing
// the session aborts a run that is still going.

#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class StreamingSpeech
{
public:
    StreamingSpeech(std::shared_ptr<SpeechSocket> socket, QString provider, QString model,
        Clock::Duration startupTimeout, PauseCallback onPause = {});
    ~StreamingSpeech();
    StreamingSpeech(const StreamingSpeech&) = delete;
    StreamingSpeech& operator=(const StreamingSpeech&) = delete;

    // The final transcript, awaited after `input` was closed. With a time-out, a watchdog ends the connection when
    // it passes, and the run fails as at any end of the connection, with the words recognised so far; cancelling
    // the caller aborts the session.
    Task<QString> finalResult(std::optional<Clock::Duration> timeout) const;

    // Finishes the audio, cancels the run and closes the socket.
    void abort() const;

    const std::shared_ptr<AudioChunks> input = std::make_shared<AudioChunks>();
    const std::shared_ptr<SpeechSocket> socket;
    const Spawned<QString> result;

private:
    static Task<QString> runFor(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
        QString provider, QString model, Clock::Duration startupTimeout, PauseCallback onPause);
    static Task<QString> awaitFinal(std::shared_ptr<AudioChunks> input, std::shared_ptr<SpeechSocket> socket,
        Spawned<QString> result, std::optional<Clock::Duration> timeout);
};

} // namespace zindle
