#pragma once
// A dictation's live audio to text over Deepgram's connection: each chunk goes as one binary message of 16-bit PCM,
// a close message ends the stream, and the run returns the transcript once the service's closing metadata has come,
// within `finalTimeout` of the close. Main thread.

#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Task.h"

#include <memory>

namespace zindle::DeepgramTranscription {

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    Clock::Duration finalTimeout, PauseCallback onPause);

} // namespace zindle::DeepgramTranscription
