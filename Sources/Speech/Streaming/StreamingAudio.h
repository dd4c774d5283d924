#pragma once
// What every streaming run is given and what it gives back besides text: the recording as it arrives, in chunks,
// the callback that hears the transcript at each pause, the failure that keeps the words recognised before it, and
// the 16-bit PCM that the services read. Any thread may feed and close the chunks; the callback runs on the main
// thread.

#include "Core/ZindleError.h"
#include "Support/Async/Channel.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace zindle {

// Consecutive 16 kHz mono samples, nominally in -1...1, in chunks of any length; closing the channel ends the audio.
using AudioChunks = Channel<std::vector<float>>;
// Receives the transcript so far at a pause in speech, on the main thread. It must return quickly.
using PauseCallback = std::function<void(const QString&)>;

// The failure of a run that had recognised `words` before it failed; the sentence is that of the failure.
class StreamEndedEarly : public ZindleError
{
public:
    StreamEndedEarly(QString sentence, QString words) : ZindleError(std::move(sentence)), words_(std::move(words)) {}

    const QString& words() const { return words_; }

private:
    QString words_;
};

// 16-bit signed little-endian PCM, two bytes a sample: a sample that is not finite is 0, others are clamped to
// -1...1, scaled by 32767 and rounded half away from zero.
QByteArray pcm16(std::span<const float> samples);

} // namespace zindle
