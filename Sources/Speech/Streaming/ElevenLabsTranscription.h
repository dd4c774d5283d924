#pragma once
// A dictation's live audio to text over ElevenLabs' realtime connection: the framing of its messages, and the run
// that waits for the session, streams the audio in batches of at least 0.2 s, commits a segment at a pause of a
// second after at least 2 s of audio, after 20 s without one and at the end, and returns once every commit is
// answered. Main thread.

#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Support/Async/Clock.h"

#include <QJsonObject>

namespace zindle::ElevenLabsTranscription {

// One "input_audio_chunk" text message of the samples as 16 kHz PCM.
Task<void> send(std::vector<float> samples, bool commit, std::shared_ptr<SpeechSocket> socket);
QByteArray chunkMessage(std::span<const float> samples, bool commit);
// The next message of the service as a JSON object.
Task<QJsonObject> receive(std::shared_ptr<SpeechSocket> socket);

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    Clock::Duration startupTimeout, Clock::Duration finalTimeout, PauseCallback onPause);

} // namespace zindle::ElevenLabsTranscription
