/*
 * Collects audio into an open utterance and decodes all of it again whenever a chunk has come in,
 * so later sound can still change its earlier words. Closed text is never revised. A recording
 * runs from reset through process calls to finish, which keeps the closed text until the next
 * reset.
 */
#include "Networks/Parakeet/StreamingRecognizer.h"

#include <algorithm>

namespace zindle {

StreamingRecognizer::StreamingRecognizer(std::shared_ptr<BatchRecognizer> recognizer, StreamingSettings settings)
    : recognizer_(std::move(recognizer)),
      chunkSamples_(
          std::max<std::int64_t>(1, std::int64_t(settings.chunkMilliseconds) * BatchRecognizer::sampleRate / 1000)),
      endOfUtteranceSeconds_(double(settings.endOfUtteranceMilliseconds) / 1000.0)
{}

void StreamingRecognizer::reset()
{
    closed_.clear();
    utterance_.clear();
    utteranceText_.clear();
    undecoded_ = 0;
}

QString StreamingRecognizer::process(std::span<const float> samples)
{
    utterance_.insert(utterance_.end(), samples.begin(), samples.end());
    undecoded_ += samples.size();
    if (std::int64_t(undecoded_) >= chunkSamples_)
        decodeUtterance();
    return textSoFar();
}

QString StreamingRecognizer::finish()
{
    if (undecoded_ > 0)
        decodeUtterance();
    // Empty if the decode above has just closed the utterance, so its text is not added twice.
    if (!utteranceText_.isEmpty())
        closed_.append(utteranceText_);
    utterance_.clear();
    utteranceText_.clear();
    return closed_.join(QLatin1Char(' '));
}

void StreamingRecognizer::decodeUtterance()
{
    const BatchTranscript transcript = recognizer_->transcribe(utterance_);
    undecoded_ = 0;
    utteranceText_ = transcript.text;
    const double seconds = double(utterance_.size()) / BatchRecognizer::sampleRate;
    // The model places a sentence's closing mark late, often at the end of the audio so far: only words count.
    const auto lastWord =
        std::find_if(transcript.tokens.rbegin(), transcript.tokens.rend(), [](const RecognizedToken& token) {
            return std::ranges::any_of(token.piece, [](QChar c) { return c.isLetterOrNumber(); });
        });
    // Without a word the whole length counts as silence, so wordless audio is also let go.
    const double lastToken = lastWord == transcript.tokens.rend() ? 0.0 : lastWord->end;
    // With a limit of 1.28 s and the last word ending at 2.0 s, 3.2 s of audio stay open and 3.52
    // s close.
    if (seconds - lastToken < endOfUtteranceSeconds_)
        return;
    if (!utteranceText_.isEmpty())
        closed_.append(utteranceText_);
    utteranceText_.clear();
    const auto kept = std::min<std::size_t>(utterance_.size(), std::size_t(chunkSamples_));
    utterance_.erase(utterance_.begin(), utterance_.end() - std::ptrdiff_t(kept));
}

QString StreamingRecognizer::textSoFar() const
{
    QStringList parts = closed_;
    if (!utteranceText_.isEmpty())
        parts.append(utteranceText_);
    return parts.join(QLatin1Char(' '));
}

} // namespace zindle
