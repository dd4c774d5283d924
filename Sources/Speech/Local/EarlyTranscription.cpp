/*
 * Transcribes a dictation piece by piece while it is still being recorded, so that finish() has
 * little left to do. hear() appends samples, examine() runs the speech detector over them on a
 * worker, and follow() turns its probabilities into cuts, at pauses or inside long speech, and
 * into attempts ahead of a cut. transcribePieces() takes these one at a time, and addWords()
 * gathers the words, joining overlapping pieces with joinedAtCut(). Positions are sample offsets
 * into recording_. When a cut piece fails or cannot be joined, failed_ is set and finish() answers
 * nothing.
 */
#include "Speech/Local/EarlyTranscription.h"

#include "Support/Async/Failure.h"
#include "Support/Text/Characters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

bool isSpeech(float probability)
{
    // A probability that is NaN or infinite counts as silence; exactly 0.5 counts as speech.
    return std::isfinite(probability) && probability >= 0.5f;
}

// How far a recognised word's time may lie from where it was said.
constexpr std::int64_t timeSlack = 8000;

// A word as two hearings of it are compared: its letters and digits, in lower case.
QString bareWord(const QString& text)
{
    // "It's," becomes "its", so punctuation and case do not keep two hearings apart. A text of
    // punctuation alone becomes empty, which matchedPairs() refuses to match.
    QString bare;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            bare.push_back(c.toLower());
    }
    return bare;
}

// The pairs of indices of `a` and `b` whose bare words match in a longest common subsequence of the two, in order.
std::vector<std::pair<std::size_t, std::size_t>> matchedPairs(const QStringList& a, const QStringList& b)
{
    const std::size_t n = std::size_t(a.size());
    const std::size_t m = std::size_t(b.size());
    // longest[i][j] is the length of the best match between a from i on and b from j on. The extra
    // row and column of zeros stand for the empty rests, which is why the table is filled from the
    // end.
    std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            longest[i][j] = a[qsizetype(i)] == b[qsizetype(j)] && !a[qsizetype(i)].isEmpty()
                ? longest[i + 1][j + 1] + 1
                : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Walks forward along a best match. For "we go home" and "go home now", longest[1][0] is 2 and
    // longest[0][1] is 1, so "we" is skipped and the pairs are (1,0) and (2,1).
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[qsizetype(i)] == b[qsizetype(j)] && !a[qsizetype(i)].isEmpty()) {
            pairs.emplace_back(i++, j++);
        } else if (longest[i + 1][j] >= longest[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// A word that begins a sentence: its first letter in upper case, when it is written all in lower case ("and", not
// "iPhone").
QString sentenceStart(const QString& word)
{
    return lowercased(word) == word ? withCapitalFirst(word) : word;
}

} // namespace

// Joins two hearings that overlap around `cut`, switching from one to the other at a word both
// heard. "we will go home" and "go home now", switched at "go", give "we will go home now".
// Answers nothing when the overlap holds words but no two neighbouring words agree.
std::optional<std::vector<HeardWord>> joinedAtCut(std::vector<HeardWord> before, const std::vector<HeardWord>& after,
    std::int64_t from, std::int64_t cut, std::int64_t until)
{
    // The words that may have been said in the overlap: of `before`, from the first that ends after it begins; of
    // `after`, up to the last that starts before it ends.
    const auto first = std::size_t(std::find_if(before.begin(), before.end(), [&](const HeardWord& word) {
        return word.end > from - timeSlack;
    }) - before.begin());
    const auto last = std::size_t(std::find_if(after.begin(), after.end(), [&](const HeardWord& word) {
        return word.start >= until + timeSlack;
    }) - after.begin());
    // Neither side has a word in the overlap, so nothing can be doubled and the lists are simply
    // put end to end.
    if (first == before.size() && last == 0) {
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }
    QStringList tail;
    for (std::size_t i = first; i < before.size(); ++i)
        tail.push_back(bareWord(before[i].text));
    QStringList head;
    for (std::size_t j = 0; j < last; ++j)
        head.push_back(bareWord(after[j].text));
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = matchedPairs(tail, head);
    // Whether pair `k` follows pair `k - 1` word for word on both sides.
    const auto follows = [&](std::size_t k) {
        // The bounds are checked here because the loop below also asks about k + 1, which may be
        // one past the last pair.
        return k > 0 && k < pairs.size() && pairs[k].first == pairs[k - 1].first + 1 &&
            pairs[k].second == pairs[k - 1].second + 1;
    };
    std::optional<std::size_t> best;
    std::int64_t bestDistance = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // A match standing alone may be chance, as with a common word like "the"; a pair counts
        // when the pair before or after it adjoins it on both sides.
        if (!follows(k) && !follows(k + 1))
            continue;
        const HeardWord& word = before[first + pairs[k].first];
        // Measured from the middle of the word; on equal distance the earlier pair stays.
        const std::int64_t distance = std::abs((word.start + word.end) / 2 - cut);
        if (!best || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    // The matched word is kept from `before`, and `after` continues with the word behind its own
    // copy, so the word appears once.
    before.resize(first + pairs[*best].first + 1);
    before.insert(before.end(), after.begin() + std::ptrdiff_t(pairs[*best].second + 1), after.end());
    return before;
}

// The detector is held by a shared pointer because each job on the worker carries its own
// reference to it.
EarlyTranscription::EarlyTranscription(Detect detect, Transcribe transcribe)
    : detect_(std::make_shared<Detect>(std::move(detect))),
      transcribe_(std::move(transcribe)),
      worker_(std::make_unique<SerialWorker>(QStringLiteral("early-speech")))
{}

EarlyTranscription::~EarlyTranscription() = default;

void EarlyTranscription::hear(std::span<const float> samples)
{
    // Once finish() has begun, its own argument supplies any samples still lacking.
    if (finishing_ || cancelled_)
        return;
    recording_.insert(recording_.end(), samples.begin(), samples.end());
    startDueAhead();
    // A running examine() looks at the recording's size again after each batch, so it picks these
    // samples up by itself. shared_from_this() requires that a shared pointer owns this object.
    if (!examining_ || examining_.isDone())
        examining_ = spawn(examine(shared_from_this()));
}

Task<void> EarlyTranscription::examine([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!finishing_ && !cancelled_) {
        // Rounded down to whole detector pieces: two and a half pieces of new samples give two,
        // and the half waits for more sound or for examineRest().
        const std::int64_t whole = (std::int64_t(recording_.size()) - examined_) / pieceSamples * pieceSamples;
        if (whole == 0)
            break;
        const std::int64_t from = examined_;
        examined_ += whole;
        // A copy, because hear() may append to recording_ and move its storage while the worker
        // runs.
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
            // A speech piece that does not adjoin the last one begins a new onset. The empty check
            // covers speech at sample 0, where lastSpeech_ still has its initial 0.
            if (lastSpeech_ != start || onsets_.empty()) {
                onsets_.push_back(start);
                // Speech has resumed, so an attempt planned for the end of the earlier words would
                // stop short of the new ones.
                aheadDue_.reset();
                stopOvertakenAhead();
            }
            speechEnd_ = end;
            lastSpeech_ = end;
        } else if (speechEnd_ && end - *speechEnd_ >= pauseSamples) {
            // Clearing speechEnd_ makes one stretch of silence report one pause, however long it
            // lasts.
            pauseAt(*std::exchange(speechEnd_, std::nullopt) + wordsEndSamples);
        } else if (speechEnd_ && end - *speechEnd_ == pieceSamples) {
            // The first silent piece already plans an attempt, so that the words may be ready if
            // the user stops here.
            aheadDue_ = *speechEnd_ + wordsEndSamples;
        }
        // Clamped because a short last piece is counted as a whole one, and the search for a quiet
        // place must stay inside the recording.
        if (speechEnd_)
            speechGoesOnAt(std::min(*speechEnd_, std::int64_t(recording_.size())));
    }
    startDueAhead();
}

void EarlyTranscription::pauseAt(std::int64_t cut)
{
    // Too little sound since the last cut makes no piece of its own: it is transcribed ahead, and
    // the next cut may still take in more speech.
    if (cut - lastCut_.at >= shortestPiece)
        cutAt({cut, cut, cut});
    else
        aheadAt(cut);
}

void EarlyTranscription::speechGoesOnAt(std::int64_t end)
{
    const std::int64_t start = speechPieceStart();
    // Waiting this long also ensures that the whole range searched below has been recorded.
    if (end < start + latestCutInSpeech)
        return;
    const std::int64_t at =
        quietestBetween(start + earliestCutInSpeech, start + latestCutInSpeech) + quietFrameSamples / 2;
    const std::int64_t overlapEnd = overlapSamples + overlapSamples / 4;
    // The cut waits until its overlap is recorded too. Were overlapSamples 16000, the overlap's
    // end would be sought between 12000 and 20000 samples after the cut, and nothing would happen
    // before the 20000.
    if (end < at + overlapEnd)
        return;
    const std::int64_t overlapStart = overlapSamples - overlapSamples / 4;
    // The order is at, from, until: this piece runs on to `until` and the next one begins back at
    // `from`, so both hear the words around the cut.
    cutAt({at,
        quietestBetween(at - contextBeforeCutSamples - contextBeforeCutSamples / 2, at - contextBeforeCutSamples / 2),
        quietestBetween(at + overlapStart, at + overlapEnd) + quietFrameSamples});
}

std::int64_t EarlyTranscription::speechPieceStart() const
{
    // After a cut inside speech the talking goes straight on, so the length counts from the cut;
    // after a pause it counts from just before the next onset.
    return lastCut_.inSpeech() ? lastCut_.at : pieceStart(lastCut_.at);
}

void EarlyTranscription::cutAt(Cut cut)
{
    if (failed_ || cancelled_)
        return;
    // The first cut alone decides this; finish() uses it to capitalise the opening word.
    if (lastCut_ == Cut{})
        openedInSpeech_ = cut.inSpeech();
    cuts_.push_back(cut);
    lastCut_ = cut;
    startTranscribing();
}

void EarlyTranscription::aheadAt(std::int64_t to)
{
    if (finishing_ || cancelled_ || failed_)
        return;
    // There is one slot, so a newer request replaces one not yet begun.
    nextAhead_ = to;
    startTranscribing();
}

void EarlyTranscription::startDueAhead()
{
    // An attempt reads samples up to its end, so it waits until they have been recorded.
    if (aheadDue_ && *aheadDue_ <= std::int64_t(recording_.size()))
        aheadAt(*std::exchange(aheadDue_, std::nullopt));
}

void EarlyTranscription::stopOvertakenAhead()
{
    // An attempt that ends where a queued cut does is left running, since transcribeCut() can take
    // over its words.
    const bool cutThere =
        std::any_of(cuts_.begin(), cuts_.end(), [&](const Cut& cut) { return cut.until == aheadTo_; });
    if (aheadWork_ && !aheadWork_.isDone() && !cutThere)
        aheadWork_.cancel();
}

void EarlyTranscription::startTranscribing()
{
    // One coroutine at a time keeps the pieces in order, as each join builds on the words before
    // it.
    if (!transcribing_ || transcribing_.isDone())
        transcribing_ = spawn(transcribePieces(shared_from_this()));
}

Task<void> EarlyTranscription::transcribePieces([[maybe_unused]] std::shared_ptr<EarlyTranscription> keepAlive)
{
    while (!cancelled_ && !failed_) {
        // Cuts go before attempts, and once finishing_ is set no new attempt starts, because
        // transcribeLast() handles the rest.
        if (!cuts_.empty()) {
            const Cut cut = cuts_.front();
            cuts_.pop_front();
            co_await transcribeCut(cut);
        } else if (nextAhead_ && !finishing_) {
            const std::int64_t to = *std::exchange(nextAhead_, std::nullopt);
            // Words that speech has followed meanwhile wait for the next cut, and words transcribed ahead already
            // need it no more.
            if (lastSpeech_ <= to && to > cut_.at && ahead_ != pieceUpTo(to))
                co_await transcribeAhead(to);
        } else {
            break;
        }
    }
}

Task<void> EarlyTranscription::transcribeCut(Cut cut)
{
    // Must come before cut_ changes: the piece starts from the previous cut and ends at the new
    // one.
    const Span piece = pieceUpTo(cut.until);
    if (keepAhead(piece)) {
        cut_ = cut;
        co_return;
    }
    cut_ = cut;
    previousFrom_ = piece.from;
    ahead_.reset();
    try {
        failed_ = !addWords(piece, co_await transcribePiece(piece));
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
    const Cut cut = cut_;
    ahead_.reset();
    aheadTo_ = to;
    // A task of its own, so that stopOvertakenAhead() can cancel this attempt without ending
    // transcribePieces().
    aheadWork_ = spawn(transcribePiece(piece));
    // Remembered for after the handlers, because C++ does not allow co_await inside a catch block.
    bool stopped = false;
    try {
        std::vector<HeardWord> words = co_await aheadWork_;
        // A piece cut meanwhile has taken its place.
        if (cut_ == cut) {
            aheadWords_ = std::move(words);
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
    // The whole span must agree, its start as well as its end; an empty ahead_ equals no piece.
    if (ahead_ != piece)
        return false;
    failed_ = !addWords(piece, aheadWords_);
    previousFrom_ = piece.from;
    ahead_.reset();
    ++transcribed_;
    return true;
}

bool EarlyTranscription::addWords(Span piece, const std::vector<HeardWord>& words)
{
    if (!piece.overlapping) {
        words_.insert(words_.end(), words.begin(), words.end());
        return true;
    }
    std::optional<std::vector<HeardWord>> joined =
        joinedAtCut(std::move(words_), words, piece.from, piece.cut, piece.overlapUntil);
    // The words were moved out above, so the list is put into a known state before it is refilled
    // or given up.
    words_.clear();
    if (!joined)
        return false;
    words_ = std::move(*joined);
    return true;
}

EarlyTranscription::Span EarlyTranscription::pieceUpTo(std::int64_t to) const
{
    // The piece begins back at the overlap's start, and the flag makes addWords() join it instead
    // of appending.
    if (cut_.inSpeech())
        return {cut_.from, cut_.at, cut_.at, to, true, cut_.until};
    const std::int64_t start = pieceStart(cut_.at);
    // At the recording's start, or after a long enough silence, the piece stands alone without
    // earlier sound.
    if (cut_.at == 0 || start - cut_.at >= pauseSamples / 2)
        return {start, start, start, to};
    const std::int64_t earliest = std::max(previousFrom_, cut_.at - contextSamples - contextSamples / 2);
    // Otherwise some sound before the cut goes along as context, starting at a quiet place. With
    // contextSamples 32000 and a cut at 100000, that place is sought from 52000 to 84000, but not
    // before previousFrom_.
    return {quietestBetween(earliest, std::max(earliest, cut_.at - contextSamples / 2)), cut_.at, cut_.at, to};
}

std::int64_t EarlyTranscription::quietestBetween(std::int64_t from, std::int64_t to) const
{
    // Stays the answer when the range is shorter than one frame; among equally quiet frames the
    // earliest wins.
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

Task<std::vector<HeardWord>> EarlyTranscription::transcribePiece(Span piece)
{
    std::vector<float> samples(recording_.begin() + piece.from, recording_.begin() + piece.cut);
    samples.insert(samples.end(), recording_.begin() + piece.start, recording_.begin() + piece.to);
    // The length of the sound before the cut. An overlapping piece passes 0 instead, because
    // joinedAtCut() needs the words from that part too.
    const std::int64_t before = piece.cut - piece.from;
    // Copied before the first suspension: the recording may grow meanwhile.
    Task<std::vector<HeardWord>> heard = transcribe_(std::move(samples), piece.overlapping ? 0 : before);
    std::vector<HeardWord> words = co_await std::move(heard);
    // Turns times within the piece back into recording offsets. With `from` 1000 and both `cut`
    // and `start` 3000, 500 becomes 1500 and 2500 becomes 3500.
    const auto inRecording = [&](std::int64_t at) { return at < before ? piece.from + at : piece.start + at - before; };
    for (HeardWord& word : words) {
        word.start = inRecording(word.start);
        word.end = inRecording(word.end);
    }
    co_return words;
}

std::int64_t EarlyTranscription::pieceStart(std::int64_t cut) const
{
    // The binary search relies on follow() adding onsets in ascending order. With pauseSamples
    // 8000 and a cut at 50000, an onset at 60000 gives 56000, and one at 52000 gives the cut
    // itself.
    const auto onset = std::lower_bound(onsets_.begin(), onsets_.end(), cut);
    return onset == onsets_.end() ? cut : std::max(cut, *onset - pauseSamples / 2);
}

Task<void> EarlyTranscription::examineRest()
{
    // The running examine() still moves examined_, so the rest is not known until it ends.
    if (examining_)
        co_await examining_.untilDone();
    if (std::int64_t(recording_.size()) <= examined_)
        co_return;
    const std::int64_t from = examined_;
    examined_ = std::int64_t(recording_.size());
    std::vector<float> rest(recording_.begin() + from, recording_.end());
    const std::vector<float> probabilities =
        co_await worker_->run([detect = detect_, rest = std::move(rest)] { return (*detect)(rest); });
    follow(from, probabilities);
    // follow() counts the last piece as whole even when it is shorter, so the end of speech is
    // drawn back to the recording's end.
    lastSpeech_ = std::min(lastSpeech_, examined_);
}

Task<void> EarlyTranscription::transcribeLast()
{
    // The same end that follow() plans for an attempt, so words transcribed ahead during the final
    // silence can be used as they are. Unlike in transcribeCut(), an exception here reaches the
    // caller of finish().
    const Span piece = pieceUpTo(std::min(std::int64_t(recording_.size()), lastSpeech_ + wordsEndSamples));
    if (keepAhead(piece))
        co_return;
    failed_ = !addWords(piece, co_await transcribePiece(piece));
}

// An empty string means no speech was heard; no value means the pieces cannot be used and the
// recording must be transcribed whole.
Task<std::optional<QString>> EarlyTranscription::finish(std::vector<float> recording)
{
    const std::shared_ptr<EarlyTranscription> keepAlive = shared_from_this();
    finishing_ = true;
    // The longer recording must begin with the same samples, because the cuts and word times are
    // offsets into it.
    if (recording.size() > recording_.size())
        recording_ = std::move(recording);
    co_await examineRest();
    // Every cut counts, however far the recogniser had got when the key was released.
    if (transcribing_)
        co_await transcribing_.untilDone();
    co_await throwIfCancelled();
    if (lastSpeech_ == 0)
        co_return QString();
    if (failed_ || cut_.until > std::int64_t(recording_.size()))
        co_return std::nullopt;
    // Speech beyond the last cut belongs to no finished piece yet.
    if (lastSpeech_ > cut_.at)
        co_await transcribeLast();
    if (failed_)
        co_return std::nullopt;
    QStringList texts;
    for (const HeardWord& word : words_)
        texts.push_back(word.text);
    if (openedInSpeech_ && !texts.isEmpty())
        texts.front() = sentenceStart(texts.front());
    co_return texts.join(QLatin1Char(' '));
}

void EarlyTranscription::cancel()
{
    // Set before the tasks are cancelled, so that transcribeCut() passes the cancellation on and
    // does not record it as a failed piece.
    cancelled_ = true;
    examining_.cancel();
    transcribing_.cancel();
    aheadWork_.cancel();
}

} // namespace zindle
