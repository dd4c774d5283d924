#pragma once
// Pipeline: runs the recogniser's three models over an audio stream. It owns every model input and output as a
// Buffer bound once to its model, so that no tensor is made for a window or a decode step; it cuts the stream into
// windows of one phrase each where pauses part them, or windows that overlap at quiet points where speech goes on,
// encodes them in batches, decodes each batch on all the decode step's lanes at once, decodes again the windows where
// speech looks dropped, and joins the windows' timed words. One transcription at a time, on the recogniser's worker
// thread: the buffers are shared state.

#include "Quomi/Assets.h"
#include "Quomi/WordTimings.h"

#include "AudioIO/AudioStream.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace kvt {

class Pipeline
{
public:
    using TokenLists = std::vector<TokenList>;

    // Throws QuomiError::invalidModel "model metadata has invalid geometry" for a geometry that the stages cannot
    // run, and InferenceError for models whose inputs and outputs differ from the geometry.
    explicit Pipeline(Assets assets);

    const Assets& assets() const { return assets_; }

    // Fills `rows` with the padded window, one hop phase per channel.
    void frame(std::span<const float> window);
    // Runs the mel model and the encoder on the window and copies the projection, jointHidden × encFrames half
    // floats, to `destination`.
    void encode(std::span<const float> window, std::int64_t validFrames, Half* destination, std::stop_token stop = {});
    // Greedy token-and-duration decoding of a batch of projections, several windows side by side; appends to the
    // lists of each window.
    void decode(std::span<const Half> projections, const std::vector<std::int64_t>& valids, TokenLists& ends,
        TokenLists& tokens, TokenLists& frames, std::stop_token stop = {});
    // The transcript's text and words. Throws the stream's and the models' errors, and zindle::TaskCancelled once
    // `stop` is requested, as soon as the model call under way has stopped.
    std::pair<QString, std::vector<Word>> run(
        AudioStream& stream, const std::function<void(double)>& progress, std::stop_token stop = {});

    // Where the window that starts at `after` hands over to the next one.
    struct Boundary
    {
        std::int64_t start; // of the next window
        std::int64_t end; // of the window that starts at `after`
    };
    // The window that starts at `after` ends with its first phrase, a little into the first pause of 0.6 s or
    // more after speech, and the next starts a little before that pause ends. Without such a pause, the next
    // window starts at the quietest 20 ms near the nominal end of the one that starts at `after`, which ends at that
    // nominal end; or, where that window's second half holds a shorter pause, both meet in the middle of the pause.
    // `audio` holds the samples from index `base` on, up to the nominal end.
    Boundary nextBoundary(std::int64_t after, std::span<const float> audio, std::int64_t base) const;

    // "QUOMI_SEARCH", seconds (3.0), and "QUOMI_BATCH_WINDOWS" (64), read once per process.
    static double boundarySearch();
    static std::int64_t batchWindows();
    // The parsing rules, for the tests.
    static std::optional<double> parseSearch(const QString& text);
    static std::optional<std::int64_t> parseBatchWindows(const QString& text);

    // Scores of the last decode step, for the tests: lane, class, position.
    const Buffer& logits() const { return logitsOut_; }

private:
    struct Lane;

    // The boundary at the first pause after speech in the window that starts at `after`; see nextBoundary.
    std::optional<Boundary> phraseEnd(std::int64_t after, std::span<const float> audio, std::int64_t base) const;
    // The middle of the pause where the windows meet, given the quietest point `cut`; see nextBoundary.
    std::optional<std::int64_t> pauseAround(
        std::int64_t after, std::int64_t cut, std::span<const float> audio, std::int64_t base) const;

    void startWindow(Lane& lane, std::int64_t window, std::int64_t valid, std::int64_t lane_index);
    // Gives the decode step the lane's last token and its window's next encoder frames.
    void loadLane(const Lane& lane, std::int64_t laneIndex, std::span<const Half> projections);
    // Reads the lane's scores of the last step: appends the token it emits, if any, to its window's lists and moves
    // the lane to its next frame.
    void advanceLane(Lane& lane, std::int64_t laneIndex, TokenLists& ends, TokenLists& tokens, TokenLists& frames);
    std::int64_t searchSpan() const;

    Assets assets_;
    Buffer rows_;
    Buffer melOut_;
    Buffer keyBias_;
    Buffer padMask_;
    Buffer melMask_;
    Buffer encOut_;
    Buffer embed_;
    Buffer hIn_;
    Buffer cIn_;
    Buffer encStep_;
    Buffer logitsOut_;
    Buffer hOut_;
    Buffer cOut_;
    BoundCall melCall_;
    BoundCall encoderCall_;
    BoundCall stepCall_;
};

} // namespace kvt
