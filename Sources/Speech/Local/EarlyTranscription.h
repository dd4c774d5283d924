#pragma once
// EarlyTranscription: recognises a local dictation while the key is still held. The recording is handed over as it
// grows, and the speech detector follows it on a worker of its own. Once it hears a little silence after speech, as
// between words, the words said since the last cut are transcribed in the background, in case the speaker has
// finished: that text ends the dictation when no speech follows it. The piece is cut there when the gap grows into a
// pause and the piece can stand alone, or, in speech that goes on, when the piece is longer still; every cut falls in
// the silence, where no word is split, and the next piece begins shortly before the speech that follows. Words that
// are not cut off join the next piece, and their transcription ahead is stopped when speech follows them. At release
// only what follows the last cut is left to recognise, and nothing when no speech followed it; the words of the pieces
// are joined in order. A recording with no cut is transcribed whole by the caller.
//
// Confined to the thread that made it (the main thread); the detector and the recogniser never run there. cancel()
// stops the background work, and the recognition under way as far as the recogniser can stop it; that ends on the
// recogniser's own worker, and the work keeps what it uses until then, so the object may be dropped at any time.

#include "Support/Async/SerialWorker.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/Task.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zindle {

class EarlyTranscription : public std::enable_shared_from_this<EarlyTranscription>
{
public:
    // The probability of speech in each piece of `pieceSamples` of more of the recording, carrying on from the call
    // before. Called on the listener's worker, in order, with whole pieces but for the recording's last samples.
    using Detect = std::function<std::vector<float>(std::span<const float>)>;
    // The text of 16 kHz samples that begin and end in silence; a recognition whose task is cancelled may stop early.
    using Transcribe = std::function<Task<QString>(std::vector<float>)>;

    static constexpr std::int64_t pieceSamples = 512;
    // The silence after speech that makes a pause (a quarter of a second, as between phrases); the piece after it
    // begins half of it before the next speech.
    static constexpr std::int64_t pauseSamples = 4000;
    // The least audio cut off at a pause (2 s): a shorter piece waits for the next cut, so that the recogniser always
    // hears a phrase.
    static constexpr std::int64_t shortestPiece = 32000;
    // The silence after speech that makes a gap between words (about a tenth of a second); the words before it end in
    // the middle of it as first heard. A shorter silence may lie inside a word.
    static constexpr std::int64_t gapSamples = 3 * pieceSamples;
    // Once the detector hears a piece of silence after speech, the words before it are transcribed ahead, up to the
    // middle of the gap that the silence may grow into, as soon as the recording reaches it: the speaker may have
    // finished, and the text is ready the sooner. Speech that follows stops that transcription.
    static_assert(gapSamples / 2 > pieceSamples, "words transcribed ahead end past the silence that starts them");
    // The least audio cut off at a gap in speech that goes on (3 s): a shorter piece, heard without the words after
    // it, loses some of its own.
    static constexpr std::int64_t shortestPieceInSpeech = 48000;

    EarlyTranscription(Detect detect, Transcribe transcribe);
    ~EarlyTranscription();
    EarlyTranscription(const EarlyTranscription&) = delete;
    EarlyTranscription& operator=(const EarlyTranscription&) = delete;

    // More of the recording, after what came before. Ignored once finishing or cancelled.
    void hear(std::span<const float> samples);
    // The text of the whole recording, which begins with what hear() was given: the pieces transcribed at pauses
    // and what follows the last cut, joined with spaces; empty when the detector heard no speech at all. Nothing
    // when the recording holds speech but no piece was cut off, or one failed: it is then to be transcribed whole.
    // Call once.
    Task<std::optional<QString>> finish(std::vector<float> recording);
    void cancel();

    // How far the detector has heard, where the last cut lies, in samples, how many pieces have been transcribed,
    // and whether a transcription is under way or due; for the tests.
    std::int64_t examined() const { return examined_; }
    std::int64_t cut() const { return cut_; }
    int transcribed() const { return transcribed_; }
    bool transcribing() const { return transcribing_ && !transcribing_.isDone(); }

private:
    Task<void> examine(std::shared_ptr<EarlyTranscription> keepAlive);
    // Follows the detector's verdict on the pieces from sample `from`; a pause may start a transcription.
    void follow(std::int64_t from, const std::vector<float>& probabilities);
    // A pause at `cut` cuts a piece that can stand alone; the words before a shorter one are transcribed ahead.
    void pauseAt(std::int64_t cut);
    // Speech has resumed after a gap between words, in whose middle `cut` lies: a piece long enough is cut there.
    void gapAt(std::int64_t cut);
    void cutAt(std::int64_t cut);
    void aheadAt(std::int64_t to);
    // Starts the transcription ahead that a piece of silence made due, once the recording reaches its end.
    void startDueAhead();
    // Speech goes on after the words being transcribed ahead. Unless a cut after them makes them a piece, they are
    // to be transcribed again with what follows, and the recogniser is freed for that at once.
    void stopOvertakenAhead();
    void startTranscribing();
    // Takes the words transcribed ahead as the piece up to the cut at `to`, when they end in the silence before it.
    bool keepAhead(std::int64_t to);
    Task<void> transcribePieces(std::shared_ptr<EarlyTranscription> keepAlive);
    // Transcribes the words after the last cut, up to `to`, ahead of release; kept while no speech follows them.
    Task<void> transcribeAhead(std::int64_t to);
    // Where the piece after the last cut begins: a little before the first speech after it, so that the rest of a
    // long pause is not transcribed.
    std::int64_t pieceStart() const;
    // The detector over the recording's samples that it has not heard yet.
    Task<void> examineRest(std::vector<float> recording);

    std::shared_ptr<Detect> detect_; // shared with the worker's jobs
    Transcribe transcribe_;
    std::unique_ptr<SerialWorker> worker_;

    std::vector<float> recording_;
    std::int64_t examined_ = 0; // samples given to the detector
    std::optional<std::int64_t> speechEnd_; // end of the speech heard since the last pause
    std::int64_t lastSpeech_ = 0; // end of the last speech heard at all
    std::vector<std::int64_t> onsets_; // where each stretch of speech begins, in order
    std::int64_t cut_ = 0; // the words before it are known or being found
    std::optional<std::int64_t> nextCut_; // a cut heard while a piece was being transcribed
    std::optional<std::int64_t> aheadDue_; // the end of words followed by a piece of silence, once recorded
    std::optional<std::int64_t> nextAhead_; // the end of words after the last cut, still to transcribe ahead
    QStringList texts_;
    // The words after the last cut, transcribed ahead: [cut_, aheadEnd_) gave aheadText_.
    std::optional<std::int64_t> aheadEnd_;
    QString aheadText_;
    Spawned<QString> ahead_; // the transcription ahead under way, of the words up to aheadTo_
    std::int64_t aheadTo_ = 0;
    int transcribed_ = 0;
    bool failed_ = false;
    bool stopped_ = false;
    Spawned<void> examining_;
    Spawned<void> transcribing_;
};

} // namespace zindle
