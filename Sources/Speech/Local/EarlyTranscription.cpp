#include "Speech/Local/EarlyTranscription.h"

#include "Support/Async/Failure.h"

#include <algorithm>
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
    startDueAhead();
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
            const std::int64_t start = end - pieceSamples;
            if (lastSpeech_ != start || onsets_.empty()) {
                if (speechEnd_ && start - *speechEnd_ >= gapSamples)
                    gapAt((*speechEnd_ + start) / 2);
                onsets_.push_back(start);
                aheadDue_.reset();
                stopOvertakenAhead();
            }
            speechEnd_ = end;
            lastSpeech_ = end;
        } else if (speechEnd_ && end - *speechEnd_ >= pauseSamples) {
            pauseAt(*std::exchange(speechEnd_, std::nullopt) + pauseSamples / 2);
        } else if (speechEnd_ && end - *speechEnd_ == pieceSamples) {
            aheadDue_ = *speechEnd_ + gapSamples / 2;
        }
    }
    startDueAhead();
}

void EarlyTranscription::pauseAt(std::int64_t cut)
{
    if (cut - cut_ >= shortestPiece)
        cutAt(cut);
    else
        aheadAt(cut);
}

void EarlyTranscription::gapAt(std::int64_t cut)
{
    if (cut - pieceStart() >= shortestPieceInSpeech)
        cutAt(cut);
}

void EarlyTranscription::cutAt(std::int64_t cut)
{
    if (failed_)
        return;
    nextCut_ = cut;
    if (!stopped_)
        startTranscribing();
}

void EarlyTranscription::aheadAt(std::int64_t to)
{
    if (stopped_ || failed_)
        return;
    nextAhead_ = to;
    startTranscribing();
}

void EarlyTranscription::startDueAhead()
{
    if (aheadDue_ && *aheadDue_ <= std::int64_t(recording_.size()))
        aheadAt(*std::exchange(aheadDue_, std::nullopt));
}

void EarlyTranscription::stopOvertakenAhead()
{
    if (ahead_ && !ahead_.isDone() && !(nextCut_ && *nextCut_ >= aheadTo_))
        ahead_.cancel();
}

void EarlyTranscription::startTranscribing()
{
    if (!transcribing_ || transcribing_.isDone())
        transcribing_ = spawn(transcribePieces(shared_from_this()));
}

Task<void> EarlyTranscription::transcribePieces([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!stopped_ && !failed_) {
        if (nextCut_) {
            const std::int64_t to = *std::exchange(nextCut_, std::nullopt);
            if (keepAhead(to))
                continue;
            std::vector<float> piece(recording_.begin() + pieceStart(), recording_.begin() + to);
            cut_ = to;
            aheadEnd_.reset();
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
        } else if (nextAhead_) {
            const std::int64_t to = *std::exchange(nextAhead_, std::nullopt);
            // Words that speech has followed meanwhile wait for the next cut, and words transcribed ahead already
            // need it no more.
            if (lastSpeech_ <= to && to > cut_ && !(aheadEnd_ && lastSpeech_ <= *aheadEnd_))
                co_await transcribeAhead(to);
        } else {
            break;
        }
    }
}

Task<void> EarlyTranscription::transcribeAhead(std::int64_t to)
{
    const std::int64_t from = cut_;
    aheadEnd_.reset();
    aheadTo_ = to;
    ahead_ = spawn(transcribe_(std::vector<float>(recording_.begin() + pieceStart(), recording_.begin() + to)));
    bool stopped = false;
    try {
        QString text = co_await ahead_;
        // A piece cut meanwhile has taken its place.
        if (cut_ == from) {
            aheadText_ = std::move(text);
            aheadEnd_ = to;
        }
    } catch (const TaskCancelled&) {
        stopped = true;
    } catch (...) {
        // Transcribed at release instead.
    }
    // Stopped as speech went on, the pieces go on; the whole work cancelled ends here.
    if (stopped)
        co_await throwIfCancelled();
}

bool EarlyTranscription::keepAhead(std::int64_t to)
{
    if (!aheadEnd_ || *aheadEnd_ > to)
        return false;
    const auto onset = std::upper_bound(onsets_.begin(), onsets_.end(), *aheadEnd_);
    if (onset != onsets_.end() && *onset < to)
        return false;
    if (!aheadText_.isEmpty())
        texts_.push_back(aheadText_);
    cut_ = *std::exchange(aheadEnd_, std::nullopt);
    ++transcribed_;
    return true;
}

std::int64_t EarlyTranscription::pieceStart() const
{
    const auto onset = std::lower_bound(onsets_.begin(), onsets_.end(), cut_);
    return onset == onsets_.end() ? cut_ : std::max(cut_, *onset - pauseSamples / 2);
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
    // What was heard before release decides: a cut that comes to light now is taken only where the words before it
    // were transcribed ahead, as the rest is transcribed in one piece anyway.
    stopped_ = true;
    co_await examineRest(recording);
    if (transcribing_)
        co_await transcribing_.untilDone();
    co_await throwIfCancelled();
    // A cut heard while the words before it were transcribed ahead, or at release, needs no recognition of its own.
    if (nextCut_)
        keepAhead(*nextCut_);
    if (lastSpeech_ == 0)
        co_return QString();
    if (failed_ || cut_ > std::int64_t(recording.size()))
        co_return std::nullopt;
    if (lastSpeech_ > cut_) {
        if (aheadEnd_ && lastSpeech_ <= *aheadEnd_ && *aheadEnd_ <= std::int64_t(recording.size())) {
            if (!aheadText_.isEmpty())
                texts_.push_back(aheadText_);
        } else if (cut_ == 0) {
            co_return std::nullopt;
        } else {
            const QString text =
                co_await transcribe_(std::vector<float>(recording.begin() + pieceStart(), recording.end()));
            if (!text.isEmpty())
                texts_.push_back(text);
        }
    }
    co_return texts_.join(QLatin1Char(' '));
}

void EarlyTranscription::cancel()
{
    stopped_ = true;
    examining_.cancel();
    transcribing_.cancel();
    ahead_.cancel();
}

} // namespace zindle
