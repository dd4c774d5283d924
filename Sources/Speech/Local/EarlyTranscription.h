#pragma once
// EarlyTranscription: recognises a local dictation while the key is still held. The recording is handed over as it
// grows, and the speech detector follows it on a worker of its own. The text of a recording is that of its pieces,
// joined in order: it is cut where the speaker pauses and the piece can stand alone, or, in speech that goes on, at
// the quietest point of each stretch of a few seconds. A cut at a pause falls in the silence, where no word is split,
// and each piece begins shortly before its first speech. A cut in speech may fall inside a word, so the pieces on
// either side of it overlap, by half a second before it and a second after it, and are joined where their words agree,
// nearest the cut: each word near it is then heard with what was said before and after it, as in the whole recording.
// The last piece ends a little after its last words, as a piece cut at a pause does, however long the speaker stays
// silent before release. So the pieces, and the text, follow from the recording alone: each piece is transcribed as
// soon as it is known, and the words after the last cut are transcribed ahead once a little silence follows them, in
// case the speaker has finished. That text is taken only when no speech followed it; whatever was not ready at release
// is transcribed then. A whole recording handed over at once gives the same text as one heard while it was recorded,
// whenever each piece was transcribed.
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
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zindle {

// A recognised word and where it was said, in samples.
struct HeardWord
{
    QString text;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const HeardWord&) const = default;
};

// The words of two pieces that overlap around a cut in speech, `before` heard up to `until` and `after` heard from
// `from`, both timed in the same recording: the words of `before` up to the pair of words that both pieces agree on
// nearest the cut, then those of `after` that follow that pair. A pair counts only beside another, so that a lone
// common word is no join. Nothing when the pieces agree on no such pair, though either holds words in the overlap:
// their words could then be doubled or lost. Times are trusted only to half a second.
std::optional<std::vector<HeardWord>> joinedAtCut(std::vector<HeardWord> before, const std::vector<HeardWord>& after,
    std::int64_t from, std::int64_t cut, std::int64_t until);

class EarlyTranscription : public std::enable_shared_from_this<EarlyTranscription>
{
public:
    // The probability of speech in each piece of `pieceSamples` of more of the recording, carrying on from the call
    // before. Called on the listener's worker, in order, with whole pieces but for the recording's last samples.
    using Detect = std::function<std::vector<float>(std::span<const float>)>;
    // The words from sample `wordsFrom` on of 16 kHz samples, timed from their first sample; what comes before
    // `wordsFrom` is heard as what was said before those words, so that they are read as its continuation. A
    // recognition whose task is cancelled may stop early.
    using Transcribe = std::function<Task<std::vector<HeardWord>>(std::vector<float> samples, std::int64_t wordsFrom)>;

    static constexpr std::int64_t pieceSamples = 512;
    // The silence after speech that makes a pause (a quarter of a second, as between phrases). The piece after a
    // pause begins half of it before the next speech.
    static constexpr std::int64_t pauseSamples = 4000;
    // A piece that ends at its last words, at a pause or at release, ends this long after them (48 ms, in the
    // silence that the detector heard as one piece): as soon as that is recorded, the words can be transcribed in
    // case the speaker has finished.
    static constexpr std::int64_t wordsEndSamples = 3 * pieceSamples / 2;
    // The least audio cut off at a pause (2 s): a shorter piece waits for the next cut, so that the recogniser always
    // hears a phrase.
    static constexpr std::int64_t shortestPiece = 32000;
    // Speech that goes on is cut at the quietest 20 ms from 3.5 to 4.5 s after the start of its piece, as soon as it
    // has gone on through that stretch and through the audio after the cut that the piece before it overlaps by.
    // Shorter pieces lose words, and capitals, that the whole recording has.
    static constexpr std::int64_t earliestCutInSpeech = 56000;
    static constexpr std::int64_t latestCutInSpeech = 72000;
    // The pieces on either side of a cut in speech overlap: the piece before it ends at the quietest 20 ms from 3/4 to
    // 5/4 s after the cut, and the one after it begins at the quietest 20 ms from 3/4 to 1/4 s before it. The words
    // that both hear, on either side of the cut, join them; the audio before the cut is heard again at release, so it
    // is kept short.
    static constexpr std::int64_t overlapSamples = 16000;
    static constexpr std::int64_t contextBeforeCutSamples = 8000;
    // The audio before a cut at a short pause (under 3/8 s) that the piece after it is heard with, about a second:
    // its first words are then the middle of a sentence where the speaker paused mid-sentence, as in the whole
    // recording, not the start of one. That audio begins at the quietest 20 ms from 1.5 s to half a second before the
    // cut, between two words: heard from the middle of a word the recogniser may drop everything it hears, and so it
    // may across a longer pause, after which a piece is heard alone.
    static constexpr std::int64_t contextSamples = 16000;
    static constexpr std::int64_t quietFrameSamples = 320;

    EarlyTranscription(Detect detect, Transcribe transcribe);
    ~EarlyTranscription();
    EarlyTranscription(const EarlyTranscription&) = delete;
    EarlyTranscription& operator=(const EarlyTranscription&) = delete;

    // More of the recording, after what came before. Ignored once finishing or cancelled.
    void hear(std::span<const float> samples);
    // The text of the whole recording, which begins with what hear() was given: the pieces' words joined with
    // spaces; empty when the detector heard no speech at all. Nothing when a piece failed, or two pieces cut in
    // speech could not be joined: the recording is then to be transcribed whole. Call once.
    Task<std::optional<QString>> finish(std::vector<float> recording);
    void cancel();

    // How far the detector has heard, where the last cut lies, in samples, how many pieces have been transcribed,
    // and whether a transcription is under way or due; for the tests.
    std::int64_t examined() const { return examined_; }
    std::int64_t cut() const { return cut_.at; }
    int transcribed() const { return transcribed_; }
    bool transcribing() const { return transcribing_ && !transcribing_.isDone(); }

private:
    // A cut at `at`. The piece before it is heard up to `until` and the piece after it from `from`: both are `at` at
    // a pause, and lie either side of it in speech.
    struct Cut
    {
        std::int64_t at = 0;
        std::int64_t from = 0;
        std::int64_t until = 0;
        bool inSpeech() const { return from < at; }
        bool operator==(const Cut&) const = default;
    };
    // A piece: the words in samples [start, to) of the recording, heard after [from, cut), where `cut` is `start` or
    // the piece is heard with the audio before its cut. After a cut in speech, all of it is heard as words, to be
    // joined with the piece before, which was heard up to `overlapUntil`.
    struct Span
    {
        std::int64_t from = 0;
        std::int64_t cut = 0;
        std::int64_t start = 0;
        std::int64_t to = 0;
        bool overlapping = false;
        std::int64_t overlapUntil = 0;
        bool operator==(const Span&) const = default;
    };

    Task<void> examine(std::shared_ptr<EarlyTranscription> keepAlive);
    // Follows the detector's verdict on the pieces from sample `from`; a pause may start a transcription.
    void follow(std::int64_t from, const std::vector<float>& probabilities);
    // A pause at `cut` cuts a piece that can stand alone; the words before a shorter one are transcribed ahead.
    void pauseAt(std::int64_t cut);
    // Speech goes on at sample `end`: once the stretch where it is cut, and the overlap after its quietest point, have
    // been recorded, it is cut.
    void speechGoesOnAt(std::int64_t end);
    void cutAt(Cut cut);
    void aheadAt(std::int64_t to);
    // Starts the transcription ahead that a piece of silence made due, once the recording reaches its end.
    void startDueAhead();
    // Speech goes on after the words being transcribed ahead. Unless a cut after them makes them a piece, they are
    // to be transcribed again with what follows, and the recogniser is freed for that at once.
    void stopOvertakenAhead();
    void startTranscribing();
    // Takes the words transcribed ahead as the piece `piece`, when they are its very samples.
    bool keepAhead(Span piece);
    Task<void> transcribePieces(std::shared_ptr<EarlyTranscription> keepAlive);
    Task<void> transcribeCut(Cut cut);
    // Transcribes the words after the last cut, up to `to`, ahead of release; kept while no speech follows them.
    Task<void> transcribeAhead(std::int64_t to);
    // The piece after the last cut, up to `to`.
    Span pieceUpTo(std::int64_t to) const;
    // Where the piece since the last cut begins to speak.
    std::int64_t speechPieceStart() const;
    // The start of the quietest 20 ms of the recording in [from, to), or `from` when it holds none.
    std::int64_t quietestBetween(std::int64_t from, std::int64_t to) const;
    // The words of a piece, timed in the recording.
    Task<std::vector<HeardWord>> transcribePiece(Span piece);
    // Adds a piece's words to the text; false when they cannot be joined to those before.
    bool addWords(Span piece, const std::vector<HeardWord>& words);
    // Where the speech after the cut at `cut` begins: a little before the first speech after it, so that the rest of
    // a long pause is not transcribed.
    std::int64_t pieceStart(std::int64_t cut) const;
    // The detector over the recording's samples that it has not heard yet.
    Task<void> examineRest();
    // The words after the last cut of the whole recording: transcribed ahead, or now.
    Task<void> transcribeLast();

    std::shared_ptr<Detect> detect_; // shared with the worker's jobs
    Transcribe transcribe_;
    std::unique_ptr<SerialWorker> worker_;

    std::vector<float> recording_;
    std::int64_t examined_ = 0; // samples given to the detector
    std::optional<std::int64_t> speechEnd_; // end of the speech heard since the last pause
    std::int64_t lastSpeech_ = 0; // end of the last speech heard at all
    std::vector<std::int64_t> onsets_; // where each stretch of speech begins, in order
    Cut lastCut_; // the last cut heard
    Cut cut_; // the words before it are known or being found
    std::int64_t previousFrom_ = 0; // where the audio of the piece before cut_ begins
    std::deque<Cut> cuts_; // cuts heard and not yet transcribed, in order
    std::optional<std::int64_t> aheadDue_; // the end of words followed by a piece of silence, once recorded
    std::optional<std::int64_t> nextAhead_; // the end of words after the last cut, still to transcribe ahead
    std::vector<HeardWord> words_;
    // The words after the last cut, transcribed ahead, and the words of those samples.
    std::optional<Span> ahead_;
    std::vector<HeardWord> aheadWords_;
    Spawned<std::vector<HeardWord>> aheadWork_; // the transcription ahead under way, of the words up to aheadTo_
    std::int64_t aheadTo_ = 0;
    int transcribed_ = 0;
    // Whether the first cut fell in speech. The piece before it is heard without the end of its sentence, and the
    // recogniser then writes the sentence's first word in lower case or not by chance ("and mister", where the whole
    // recording gives "And mister"): as in the whole recording, that word begins a sentence.
    bool openedInSpeech_ = false;
    bool failed_ = false;
    bool finishing_ = false;
    bool cancelled_ = false;
    Spawned<void> examining_;
    Spawned<void> transcribing_;
};

} // namespace zindle
