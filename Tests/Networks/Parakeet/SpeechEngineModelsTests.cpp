// The prepared speech engine on a real recording, stage by stage, against values recorded from the publisher's own
// implementation of the network on the same audio. Needs `scripts/test-models`.

#include "Inference/HalfFloat.h"
#include "Inference/RuntimeSession.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kvt;

namespace {

std::vector<Half> zeros(std::int64_t count)
{
    return std::vector<Half>(std::size_t(count), Half(0));
}

BufferBinding half(const char* name, std::vector<std::int64_t> shape, std::vector<Half>& memory)
{
    return {QString::fromLatin1(name), BufferElement::float16, std::move(shape), memory.data()};
}

// A value of a stage's output that the publisher's implementation gave on the same audio.
struct Reference
{
    std::int64_t frame, channel;
    float expected;
};

class SpeechEngineOnRealSpeech : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString published;
        ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
        engine = QDir(published).filePath(QStringLiteral("Models/models/kelvatra-labs/quomi"));
        const zindle::JsonReader meta(
            zindle::parseJsonObject(zindle::readWholeFile(engine + QStringLiteral("/meta.json"))));
        const auto geometry = [&](const char* key) { return meta.integer(QLatin1String(key)); };
        hop = geometry("hop_length");
        rows = geometry("n_rows");
        melFrames = geometry("valid_frames");
        mels = geometry("n_mels");
        encoderFrames = geometry("enc_frames");
        joint = geometry("joint_hidden");
        width = geometry("decode_width");
        vocabulary = geometry("vocab_size");
        blank = geometry("blank_idx");
        predictionHidden = geometry("pred_hidden");
        state = geometry("pred_layers") * predictionHidden;
        half0 = geometry("n_fft") / 2;
        durations = meta.array(QLatin1String("durations"));
        classes = vocabulary + 1 + durations.size();
    }

    // The mel stage: the window's samples one hop phase a channel, after n_fft / 2 zeros.
    void runMel(const std::vector<float>& samples)
    {
        const auto count = std::int64_t(samples.size());
        std::vector<Half> audioRows = zeros(hop * rows), melMask = zeros(melFrames);
        mel = zeros(mels * melFrames);
        for (std::int64_t d = 0; d < count; ++d) {
            const std::int64_t p = half0 + d;
            audioRows[std::size_t((p % hop) * rows + p / hop)] = halfFromFloat(samples[std::size_t(d)]);
        }
        validMel = count / hop + 1;
        std::fill_n(melMask.begin(), validMel, halfFromFloat(1.0f));
        RuntimeSession melSession(engine + QStringLiteral("/mel.openvino"));
        const BufferBinding melInputs[] = {
            half("audio_rows", {1, hop, 1, rows}, audioRows), half("mel_mask", {1, 1, 1, melFrames}, melMask)};
        const BufferBinding melOutput = half("mel", {1, mels, 1, melFrames}, mel);
        melSession.bind(melInputs, {&melOutput, 1}).predict();
    }

    float melAt(std::int64_t channel, std::int64_t frame) const
    {
        return floatFromHalf(mel[std::size_t(channel * melFrames + frame)]);
    }

    // The encoder, over the valid frames only.
    void runEncoder(std::int64_t count)
    {
        valid = (count + 8 * hop - 1) / (8 * hop);
        std::vector<Half> keyBias = zeros(encoderFrames), padMask(std::size_t(encoderFrames), halfFromFloat(1.0f));
        projection = zeros(joint * encoderFrames);
        std::fill(keyBias.begin() + valid, keyBias.end(), halfFromFloat(-40000.0f));
        RuntimeSession encoder(engine + QStringLiteral("/encoder.openvino"));
        const BufferBinding encoderInputs[] = {half("mel", {1, mels, 1, melFrames}, mel),
            half("key_bias", {1, encoderFrames, 1, 1}, keyBias), half("pad_mask", {1, 1, 1, encoderFrames}, padMask)};
        const BufferBinding encoderOutput = half("enc_proj", {1, joint, 1, encoderFrames}, projection);
        encoder.bind(encoderInputs, {&encoderOutput, 1}).predict();
    }

    float projectionAt(std::int64_t channel, std::int64_t frame) const
    {
        return floatFromHalf(projection[std::size_t(channel * encoderFrames + frame)]);
    }

    // The decoder, greedily on the first lane.
    void decodeGreedily()
    {
        const QByteArray table = zindle::readWholeFile(engine + QStringLiteral("/embedding.f16"));
        ASSERT_EQ(table.size(), (vocabulary + 1) * predictionHidden * 2);
        RuntimeSession decoder(engine + QStringLiteral("/decoder.openvino"));
        const std::optional<Tensor::Shape> embedShape = decoder.inputShape(QStringLiteral("embed"));
        ASSERT_TRUE(embedShape && !embedShape->empty());
        const std::int64_t lanes = embedShape->front();
        std::vector<Half> embed = zeros(lanes * predictionHidden), hiddenIn = zeros(lanes * state),
                          cellIn = zeros(lanes * state), step = zeros(lanes * joint * width),
                          hiddenOut = zeros(lanes * state), cellOut = zeros(lanes * state);
        logits = zeros(lanes * classes * width);
        ASSERT_EQ(decoder.inputShape(QStringLiteral("embed")), (Tensor::Shape{lanes, predictionHidden, 1, 1}));
        const BufferBinding decoderInputs[] = {half("embed", {lanes, predictionHidden, 1, 1}, embed),
            half("h_in", {lanes, state, 1, 1}, hiddenIn), half("c_in", {lanes, state, 1, 1}, cellIn),
            half("enc_step", {lanes, joint, 1, width}, step)};
        const BufferBinding decoderOutputs[] = {half("logits", {lanes, classes, 1, width}, logits),
            half("h_out", {lanes, state, 1, 1}, hiddenOut), half("c_out", {lanes, state, 1, 1}, cellOut)};
        BoundCall decodeStep = decoder.bind(decoderInputs, decoderOutputs);
        std::int64_t frame = 0, token = blank;
        while (frame < valid) {
            std::memcpy(
                embed.data(), table.constData() + token * predictionHidden * 2, std::size_t(predictionHidden * 2));
            for (std::int64_t c = 0; c < joint; ++c) {
                for (std::int64_t k = 0; k < width; ++k)
                    step[std::size_t(c * width + k)] =
                        frame + k < valid ? projection[std::size_t(c * encoderFrames + frame + k)] : Half(0);
            }
            decodeStep.predict();
            std::int64_t k = 0;
            bool emitted = false;
            while (k < std::min(width, valid - frame) && !emitted) {
                const std::int64_t chosen = best(0, vocabulary + 1, k);
                const std::int64_t duration =
                    durations.at(best(vocabulary + 1, classes, k) - vocabulary - 1).toInteger();
                if (chosen != blank) {
                    tokens.push_back(chosen);
                    std::copy_n(hiddenOut.begin(), state, hiddenIn.begin());
                    std::copy_n(cellOut.begin(), state, cellIn.begin());
                    token = chosen;
                    frame += k + duration;
                    emitted = true;
                } else {
                    k += std::max<std::int64_t>(duration, 1);
                }
            }
            if (!emitted)
                frame += k;
        }
    }

    // The class of [first, last) with the highest score at `position` of the last decode step.
    std::int64_t best(std::int64_t first, std::int64_t last, std::int64_t position) const
    {
        std::int64_t winner = first;
        for (std::int64_t c = first; c < last; ++c) {
            if (floatFromHalf(logits[std::size_t(c * width + position)]) >
                floatFromHalf(logits[std::size_t(winner * width + position)]))
                winner = c;
        }
        return winner;
    }

    QString engine;
    std::int64_t hop = 0, rows = 0, melFrames = 0, mels = 0, encoderFrames = 0, joint = 0, width = 0, vocabulary = 0,
                 blank = 0, predictionHidden = 0, state = 0, half0 = 0, classes = 0;
    QJsonArray durations;
    std::vector<Half> mel;
    std::int64_t validMel = 0;
    std::vector<Half> projection;
    std::int64_t valid = 0;
    std::vector<Half> logits;
    std::vector<std::int64_t> tokens;
};

} // namespace

TEST_F(SpeechEngineOnRealSpeech, EachStageMatchesThePublishersImplementation)
{
    const std::vector<float> samples = zindle::testing::readRecording(zindle::testing::librivoxRecording(880));
    ASSERT_EQ(samples.size(), 47840u);

    runMel(samples);
    const Reference melReference[] = {{10, 0, -1.0628f}, {10, 40, -1.1169f}, {10, 100, -1.5744f}, {100, 0, -0.6664f},
        {100, 40, -1.0899f}, {100, 100, -1.1288f}, {200, 0, 1.1511f}, {200, 40, 0.3145f}, {200, 100, 0.4686f}};
    for (const Reference& r : melReference)
        EXPECT_NEAR(melAt(r.channel, r.frame), r.expected, 0.05f)
            << "mel channel " << r.channel << " frame " << r.frame;
    EXPECT_EQ(melAt(7, validMel), 0.0f) << "frames after the valid ones are zero";

    runEncoder(std::int64_t(samples.size()));
    const Reference encoderReference[] = {{0, 0, -0.1735f}, {0, 100, -0.0143f}, {0, 500, -0.345f}, {10, 0, 0.0369f},
        {10, 100, -0.0444f}, {10, 500, -0.0966f}, {30, 0, 0.7378f}, {30, 100, 0.0184f}, {30, 500, -0.0927f}};
    for (const Reference& r : encoderReference)
        EXPECT_NEAR(projectionAt(r.channel, r.frame), r.expected, 0.03f)
            << "encoder channel " << r.channel << " frame " << r.frame;
    for (std::int64_t frame = valid; frame < encoderFrames; ++frame)
        ASSERT_EQ(projectionAt(3, frame), 0.0f) << "the projection is padded with zeros after the valid frames";

    // The decoder gives the publisher's tokens.
    ASSERT_NO_FATAL_FAILURE(decodeGreedily());
    EXPECT_EQ(
        tokens, (std::vector<std::int64_t>{813, 924, 1491, 411, 516, 7872, 1107, 1616, 326, 7160, 874, 698, 7877}));
}
