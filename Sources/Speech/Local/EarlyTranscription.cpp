#include "Speech/Local/EarlyTranscription.h"

#include "Support/Async/Failure.h"

#include <cmath>

namespace zindle {

namespace {

bool isSpeech(float probability)
{
    return std::isfinite(probability) && probability >= 0.5f;
}

} // namespace

EarlyTranscription::EarlyTranscription(Detect detect, Transcribe transcribe)
    : detect_(std::make_shared<Detect>(std::move(detect))),
      transcribe_(std::move(transcribe)),
      worker_(std::make_unique<SerialWorker>(QStringLiteral("early-speech")))
{}

EarlyTranscription::~EarlyTranscription() = default;

void EarlyTranscription::hear(std::span<const float> samples)
{
    if (stopped_)
        return;
    recording_.insert(recording_.end(), samples.begin(), samples.end());
    if (!examining_ || examining_.isDone())
        examining_ = spawn(examine(shared_from_this()));
}

Task<void> EarlyTranscription::examine([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!stopped_) {
        const std::int64_t whole = (std::int64_t(recording_.size()) - examined_) / pieceSamples * pieceSamples;
        if (whole == 0)
            break;
        const std::int64_t from = examined_;
        examined_ += whole;
        std::vector<float> more(recording_.begin() + from, recording_.begin() + examined_);
        const std::vector<float> probabilities =
            co_await worker_->run([detect = detect_, more = std::move(more)] { return (*detect)(more); });
        co_await throwIfCancelled();
        follow(from, probabilities);
    }
}

void EarlyTranscription::follow(std::int64_t from, const std::vector<float>& probabilities)
{
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        const std::int64_t end = from + std::int64_t(i + 1) * pieceSamples;
        if (isSpeech(probabilities[i])) {
            speechEnd_ = end;
            lastSpeech_ = end;
        } else if (speechEnd_ && end - *speechEnd_ >= pauseSamples) {
            pauseAt(*std::exchange(speechEnd_, std::nullopt) + pauseSamples / 2);
        }
    }
}

void EarlyTranscription::pauseAt(std::int64_t cut)
{
    if (stopped_ || failed_ || cut - cut_ < shortestPiece)
        return;
    nextCut_ = cut;
    if (!transcribing_ || transcribing_.isDone())
        transcribing_ = spawn(transcribePieces(shared_from_this()));
}

Task<void> EarlyTranscription::transcribePieces([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (nextCut_ && !stopped_ && !failed_) {
        const std::int64_t to = *std::exchange(nextCut_, std::nullopt);
        std::vector<float> piece(recording_.begin() + cut_, recording_.begin() + to);
        cut_ = to;
        try {
            const QString text = co_await transcribe_(std::move(piece));
            if (!text.isEmpty())
                texts_.push_back(text);
            ++transcribed_;
        } catch (const TaskCancelled&) {
            throw;
        } catch (...) {
            failed_ = true;
        }
    }
}

Task<void> EarlyTranscription::examineRest(std::vector<float> recording)
{
    if (examining_)
        co_await examining_.untilDone();
    if (std::int64_t(recording.size()) <= examined_)
        co_return;
    const std::int64_t from = examined_;
    examined_ = std::int64_t(recording.size());
    std::vector<float> rest(recording.begin() + from, recording.end());
    const std::vector<float> probabilities =
        co_await worker_->run([detect = detect_, rest = std::move(rest)] { return (*detect)(rest); });
    follow(from, probabilities);
}

Task<std::optional<QString>> EarlyTranscription::finish(std::vector<float> recording)
{
    const std::shared_ptr<EarlyTranscription> keepAlive = shared_from_this();
    // What was heard before release decides; a pause that comes to light now is no cut, as the rest is transcribed
    // in one piece anyway.
    stopped_ = true;
    co_await examineRest(recording);
    if (transcribing_)
        co_await transcribing_.untilDone();
    co_await throwIfCancelled();
    if (failed_ || cut_ == 0 || cut_ > std::int64_t(recording.size()))
        co_return std::nullopt;
    if (lastSpeech_ > cut_) {
        const QString text = co_await transcribe_(std::vector<float>(recording.begin() + cut_, recording.end()));
        if (!text.isEmpty())
            texts_.push_back(text);
    }
    co_return texts_.join(QLatin1Char(' '));
}

void EarlyTranscription::cancel()
{
    stopped_ = true;
    examining_.cancel();
    transcribing_.cancel();
}

} // namespace zindle
