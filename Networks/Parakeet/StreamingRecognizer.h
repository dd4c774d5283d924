#pragma once
// StreamingRecognizer: recognition with end-of-utterance detection, standing on the batch recogniser. Audio arrives
// in buffers; once a chunk's worth has come in, the utterance so far is decoded again and the text so far returned.
// An utterance closes when its audio has gone on for the end-of-utterance time without a word: its text is
// kept, and its audio is let go but for the last chunk, where the next word may already have begun. Blocking and
// heavy, like the recogniser under it: call it off the main thread, from one thread at a time.

#include "Networks/Parakeet/BatchRecognizer.h"

#include <memory>

namespace zindle {

struct StreamingSettings
{
    int chunkMilliseconds = 320; // the audio between two decodes
    int endOfUtteranceMilliseconds = 1280; // the time without a word that closes an utterance
};

class StreamingRecognizer
{
public:
    StreamingRecognizer(std::shared_ptr<BatchRecognizer> recognizer, StreamingSettings settings = {});

    // Forgets all audio and text, for a new recording.
    void reset();
    // Takes 16 kHz mono samples; gives the text so far: the closed utterances' and the open one's.
    QString process(std::span<const float> samples);
    // Decodes what is left and gives the whole text.
    QString finish();

private:
    void decodeUtterance();
    QString textSoFar() const;

    std::shared_ptr<BatchRecognizer> recognizer_;
    std::int64_t chunkSamples_;
    double endOfUtteranceSeconds_;
    QStringList closed_;
    std::vector<float> utterance_;
    QString utteranceText_;
    std::size_t undecoded_ = 0; // samples of the utterance that came after its last decode
};

} // namespace zindle
