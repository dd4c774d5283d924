#include "Speech/Local/EarlyTranscription.h"

#include "Support/Async/Failure.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (finishing_ || cancelled_)
        return;
    recording_.insert(recording_.end(), samples.begin(), samples.end());
    startDueAhead();
    if (!examining_ || examining_.isDone())
        examining_ = spawn(examine(shared_from_this()));
}

Task<void> EarlyTranscription::examine([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!finishing_ && !cancelled_) {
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
            pauseAt(*std::exchange(speechEnd_, std::nullopt) + wordsEndSamples);
        } else if (speechEnd_ && end - *speechEnd_ == pieceSamples) {
            aheadDue_ = *speechEnd_ + wordsEndSamples;
        }
    }
    startDueAhead();
}

void EarlyTranscription::pauseAt(std::int64_t cut)
{
    if (cut - lastCut_ >= shortestPiece)
        cutAt(cut);
    else
        aheadAt(cut);
}

void EarlyTranscription::gapAt(std::int64_t cut)
{
    if (cut - pieceStart(lastCut_) >= shortestPieceInSpeech)
        cutAt(cut);
}

void EarlyTranscription::cutAt(std::int64_t cut)
{
    if (failed_ || cancelled_)
        return;
    cuts_.push_back(cut);
    lastCut_ = cut;
    startTranscribing();
}

void EarlyTranscription::aheadAt(std::int64_t to)
{
    if (finishing_ || cancelled_ || failed_)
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
    const bool cutThere = std::find(cuts_.begin(), cuts_.end(), aheadTo_) != cuts_.end();
    if (aheadWork_ && !aheadWork_.isDone() && !cutThere)
        aheadWork_.cancel();
}

void EarlyTranscription::startTranscribing()
{
    if (!transcribing_ || transcribing_.isDone())
        transcribing_ = spawn(transcribePieces(shared_from_this()));
}

Task<void> EarlyTranscription::transcribePieces([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!cancelled_ && !failed_) {
        if (!cuts_.empty()) {
            const std::int64_t to = cuts_.front();
            cuts_.pop_front();
            co_await transcribeCut(to);
        } else if (nextAhead_ && !finishing_) {
            const std::int64_t to = *std::exchange(nextAhead_, std::nullopt);
            // Words that speech has followed meanwhile wait for the next cut, and words transcribed ahead already
            // need it no more.
            if (lastSpeech_ <= to && to > cut_ && ahead_ != pieceUpTo(to))
                co_await transcribeAhead(to);
        } else {
            break;
        }
    }
}

Task<void> EarlyTranscription::transcribeCut(std::int64_t to)
{
    const Span piece = pieceUpTo(to);
    if (keepAhead(piece))
        co_return;
    cut_ = to;
    previousFrom_ = piece.from;
    ahead_.reset();
    try {
        const QString text = co_await transcribePiece(recording_, piece);
        if (!text.isEmpty())
            texts_.push_back(text);
        ++transcribed_;
    } catch (const TaskCancelled&) {
        // A recognition stopped while the dictation goes on has lost the piece's words: the recording is then
        // transcribed whole, as after any other failure.
        if (cancelled_)
            throw;
        failed_ = true;
    } catch (...) {
        failed_ = true;
    }
}

Task<void> EarlyTranscription::transcribeAhead(std::int64_t to)
{
    const Span piece = pieceUpTo(to);
    const std::int64_t cut = cut_;
    ahead_.reset();
    aheadTo_ = to;
    aheadWork_ = spawn(transcribePiece(recording_, piece));
    bool stopped = false;
    try {
        QString text = co_await aheadWork_;
        // A piece cut meanwhile has taken its place.
        if (cut_ == cut) {
            aheadText_ = std::move(text);
            ahead_ = piece;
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

bool EarlyTranscription::keepAhead(Span piece)
{
    if (ahead_ != piece)
        return false;
    if (!aheadText_.isEmpty())
        texts_.push_back(aheadText_);
    cut_ = piece.to;
    previousFrom_ = piece.from;
    ahead_.reset();
    ++transcribed_;
    return true;
}

EarlyTranscription::Span EarlyTranscription::pieceUpTo(std::int64_t to) const
{
    const std::int64_t start = pieceStart(cut_);
    if (cut_ == 0 || start - cut_ >= pauseSamples / 2)
        return {start, start, start, to};
    const std::int64_t earliest = std::max(previousFrom_, cut_ - contextSamples - contextSamples / 2);
    return {quietestBetween(earliest, std::max(earliest, cut_ - contextSamples / 2)), cut_, cut_, to};
}

std::int64_t EarlyTranscription::quietestBetween(std::int64_t from, std::int64_t to) const
{
    std::int64_t quietest = from;
    double least = std::numeric_limits<double>::max();
    for (std::int64_t frame = from; frame + quietFrameSamples <= to; frame += quietFrameSamples) {
        double energy = 0;
        for (std::int64_t i = frame; i < frame + quietFrameSamples; ++i)
            energy += double(recording_[std::size_t(i)]) * double(recording_[std::size_t(i)]);
        if (energy < least) {
            least = energy;
            quietest = frame;
        }
    }
    return quietest;
}

Task<QString> EarlyTranscription::transcribePiece(const std::vector<float>& recording, Span piece)
{
    std::vector<float> samples(recording.begin() + piece.from, recording.begin() + piece.cut);
    samples.insert(samples.end(), recording.begin() + piece.start, recording.begin() + piece.to);
    return transcribe_(std::move(samples), piece.cut - piece.from);
}

std::int64_t EarlyTranscription::pieceStart(std::int64_t cut) const
{
    const auto onset = std::lower_bound(onsets_.begin(), onsets_.end(), cut);
    return onset == onsets_.end() ? cut : std::max(cut, *onset - pauseSamples / 2);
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
    lastSpeech_ = std::min(lastSpeech_, examined_);
}

Task<void> EarlyTranscription::transcribeLast(std::vector<float> recording)
{
    const Span piece = pieceUpTo(std::min(std::int64_t(recording.size()), lastSpeech_ + wordsEndSamples));
    if (keepAhead(piece))
        co_return;
    const QString text = co_await transcribePiece(recording, piece);
    if (!text.isEmpty())
        texts_.push_back(text);
}

Task<std::optional<QString>> EarlyTranscription::finish(std::vector<float> recording)
{
    const std::shared_ptr<EarlyTranscription> keepAlive = shared_from_this();
    finishing_ = true;
    co_await examineRest(recording);
    // Every cut counts, however far the recogniser had got when the key was released.
    if (transcribing_)
        co_await transcribing_.untilDone();
    co_await throwIfCancelled();
    if (lastSpeech_ == 0)
        co_return QString();
    if (failed_ || cut_ > std::int64_t(recording.size()))
        co_return std::nullopt;
    if (lastSpeech_ > cut_)
        co_await transcribeLast(std::move(recording));
    co_return texts_.join(QLatin1Char(' '));
}

void EarlyTranscription::cancel()
{
    cancelled_ = true;
    examining_.cancel();
    transcribing_.cancel();
    aheadWork_.cancel();
}

} // namespace zindle
