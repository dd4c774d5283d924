// Preparation of the speech engine from a publisher's folder of the right layout but tiny sizes, so that the whole
// route (configuration, weights, the three networks, the files beside them and the rename) runs without the
// published weights.

#include "Networks/Parakeet/BatchRecognizer.h"
#include "Networks/Parakeet/EnginePreparation.h"

#include "Inference/HalfFloat.h"
#include "Inference/RuntimeSession.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/resource.h>

using namespace zindle;

namespace {

struct TinyTensor
{
    QString name;
    std::vector<std::int64_t> shape;
    float low = -0.3f, high = 0.3f;
};

constexpr qint64 hidden = 8, heads = 2, intermediate = 16, kernel = 3, channels = 4, mels = 16, prediction = 6,
                 tokens = 4, durations = 3;

std::vector<TinyTensor> tinyTensors(const QString& without)
{
    std::vector<TinyTensor> list{{QStringLiteral("encoder.subsampling.layers.0.weight"), {channels, 1, 3, 3}},
        {QStringLiteral("encoder.subsampling.layers.0.bias"), {channels}},
        {QStringLiteral("encoder.subsampling.linear.weight"), {hidden, channels * mels / 8}},
        {QStringLiteral("encoder.subsampling.linear.bias"), {hidden}},
        {QStringLiteral("encoder_projector.weight"), {prediction, hidden}},
        {QStringLiteral("encoder_projector.bias"), {prediction}},
        {QStringLiteral("decoder.embedding.weight"), {tokens + 1, prediction}},
        {QStringLiteral("decoder.decoder_projector.weight"), {prediction, prediction}},
        {QStringLiteral("decoder.decoder_projector.bias"), {prediction}},
        {QStringLiteral("joint.head.weight"), {tokens + 1 + durations, prediction}},
        {QStringLiteral("joint.head.bias"), {tokens + 1 + durations}}};
    for (int layer : {2, 5}) {
        list.push_back({QStringLiteral("encoder.subsampling.layers.%1.weight").arg(layer), {channels, 1, 3, 3}});
        list.push_back({QStringLiteral("encoder.subsampling.layers.%1.bias").arg(layer), {channels}});
        list.push_back(
            {QStringLiteral("encoder.subsampling.layers.%1.weight").arg(layer + 1), {channels, channels, 1, 1}});
        list.push_back({QStringLiteral("encoder.subsampling.layers.%1.bias").arg(layer + 1), {channels}});
    }
    const QString layer = QStringLiteral("encoder.layers.0.");
    for (const char* norm : {"norm_feed_forward1", "norm_self_att", "norm_conv", "norm_feed_forward2", "norm_out"}) {
        list.push_back({layer + QLatin1String(norm) + QStringLiteral(".weight"), {hidden}});
        list.push_back({layer + QLatin1String(norm) + QStringLiteral(".bias"), {hidden}});
    }
    for (const char* block : {"feed_forward1", "feed_forward2"}) {
        list.push_back({layer + QLatin1String(block) + QStringLiteral(".linear1.weight"), {intermediate, hidden}});
        list.push_back({layer + QLatin1String(block) + QStringLiteral(".linear2.weight"), {hidden, intermediate}});
    }
    for (const char* projection : {"q_proj", "k_proj", "v_proj", "o_proj", "relative_k_proj"})
        list.push_back({layer + QStringLiteral("self_attn.") + QLatin1String(projection) + QStringLiteral(".weight"),
            {hidden, hidden}});
    list.push_back({layer + QStringLiteral("self_attn.bias_u"), {heads, hidden / heads}});
    list.push_back({layer + QStringLiteral("self_attn.bias_v"), {heads, hidden / heads}});
    list.push_back({layer + QStringLiteral("conv.pointwise_conv1.weight"), {2 * hidden, hidden, 1}});
    list.push_back({layer + QStringLiteral("conv.depthwise_conv.weight"), {hidden, 1, kernel}});
    list.push_back({layer + QStringLiteral("conv.pointwise_conv2.weight"), {hidden, hidden, 1}});
    for (const char* part : {"weight", "bias", "running_mean"})
        list.push_back({layer + QStringLiteral("conv.norm.") + QLatin1String(part), {hidden}});
    list.push_back({layer + QStringLiteral("conv.norm.running_var"), {hidden}, 0.5f, 1.5f});
    for (int l : {0, 1}) {
        for (const char* part : {"weight_ih", "weight_hh"})
            list.push_back(
                {QStringLiteral("decoder.lstm.%1_l%2").arg(QLatin1String(part)).arg(l), {4 * prediction, prediction}});
        for (const char* part : {"bias_ih", "bias_hh"})
            list.push_back({QStringLiteral("decoder.lstm.%1_l%2").arg(QLatin1String(part)).arg(l), {4 * prediction}});
    }
    std::erase_if(list, [&](const TinyTensor& tensor) { return tensor.name == without; });
    return list;
}

QByteArray safetensors(const std::vector<TinyTensor>& tensors)
{
    std::mt19937 engine(7);
    QJsonObject header;
    QByteArray data;
    for (const TinyTensor& tensor : tensors) {
        std::int64_t count = 1;
        QJsonArray shape;
        for (std::int64_t dimension : tensor.shape) {
            count *= dimension;
            shape.append(qint64(dimension));
        }
        std::uniform_real_distribution<float> uniform(tensor.low, tensor.high);
        const qint64 begin = data.size();
        for (std::int64_t i = 0; i < count; ++i) {
            const float value = uniform(engine);
            data.append(reinterpret_cast<const char*>(&value), 4);
        }
        header.insert(tensor.name,
            QJsonObject{{QStringLiteral("dtype"), QStringLiteral("F32")}, {QStringLiteral("shape"), shape},
                {QStringLiteral("data_offsets"), QJsonArray{begin, qint64(data.size())}}});
    }
    const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray file(8, '\0');
    const std::uint64_t length = std::uint64_t(json.size());
    std::memcpy(file.data(), &length, 8);
    return file + json + data;
}

class EnginePreparation : public ::testing::Test
{
protected:
    void writePublisherFolder(const QString& withoutTensor = {})
    {
        QDir().mkpath(publisher);
        const QJsonObject encoder{{QStringLiteral("hidden_size"), hidden}, {QStringLiteral("num_hidden_layers"), 1},
            {QStringLiteral("num_attention_heads"), heads}, {QStringLiteral("intermediate_size"), intermediate},
            {QStringLiteral("conv_kernel_size"), kernel}, {QStringLiteral("subsampling_conv_channels"), channels},
            {QStringLiteral("subsampling_factor"), 8}, {QStringLiteral("num_mel_bins"), mels}};
        writeFileAtomically(publisher + QStringLiteral("/config.json"),
            writeJson(QJsonObject{{QStringLiteral("encoder_config"), encoder},
                {QStringLiteral("decoder_hidden_size"), prediction}, {QStringLiteral("num_decoder_layers"), 2},
                {QStringLiteral("vocab_size"), tokens + 1}, {QStringLiteral("blank_token_id"), tokens},
                {QStringLiteral("durations"), QJsonArray{0, 1, 2}}}));
        const QJsonObject audio{{QStringLiteral("sampling_rate"), 160}, {QStringLiteral("hop_length"), 16},
            {QStringLiteral("n_fft"), 32}, {QStringLiteral("win_length"), 24}, {QStringLiteral("feature_size"), mels},
            {QStringLiteral("preemphasis"), 0.97}};
        writeFileAtomically(publisher + QStringLiteral("/processor_config.json"),
            writeJson(QJsonObject{{QStringLiteral("feature_extractor"), audio}}));
        const QJsonObject vocabulary{{QStringLiteral("<unk>"), 0}, {QStringLiteral("\u2581a"), 1},
            {QStringLiteral("b"), 2}, {QStringLiteral("\u2581c"), 3}};
        writeFileAtomically(publisher + QStringLiteral("/tokenizer.json"),
            writeJson(QJsonObject{{QStringLiteral("model"), QJsonObject{{QStringLiteral("vocab"), vocabulary}}}}));
        writeFileAtomically(publisher + QStringLiteral("/model.safetensors"), safetensors(tinyTensors(withoutTensor)));
    }

    // Only the destination may be left in the parent folder: no partial or set-aside folder.
    QStringList entries() const { return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    TemporaryFolder folder{QStringLiteral("engine-preparation-")};
    QString publisher = folder.filePath(QStringLiteral("publisher"));
    QString engine = folder.filePath(QStringLiteral("quomi"));
};

} // namespace

TEST_F(EnginePreparation, WritesTheSixEntriesThatTheEngineLoadsAndTheRecordOfThem)
{
    writePublisherFolder();
    prepareSpeechEngine(publisher, engine);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("publisher"), QStringLiteral("quomi")}));
    EXPECT_EQ(QDir(engine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("decoder.openvino"), QStringLiteral("embedding.f16"),
            QStringLiteral("encoder.openvino"), QStringLiteral("mel.openvino"), QStringLiteral("meta.json"),
            QStringLiteral("prepared.json"), QStringLiteral("vocab.json")}));
    EXPECT_TRUE(preparedEngineIsIntact(engine));

    const JsonReader meta(parseJsonObject(readWholeFile(engine + QStringLiteral("/meta.json"))));
    const EngineGeometry decode;
    const std::pair<const char*, qint64> geometry[] = {{"sample_rate", 160}, {"hop_length", 16}, {"n_samples", 2400},
        {"n_rows", 152}, {"n_mels", mels}, {"n_fft", 32}, {"n_padded_samples", 2432}, {"valid_frames", 151},
        {"enc_frames", 19}, {"joint_hidden", prediction}, {"pred_hidden", prediction}, {"pred_layers", 2},
        {"vocab_size", tokens}, {"blank_idx", tokens}, {"decode_width", decode.decodeWidth}};
    for (const auto& [key, value] : geometry)
        EXPECT_EQ(meta.integer(QLatin1String(key)), value) << key;
    EXPECT_DOUBLE_EQ(meta.number(QLatin1String("preemph")), 0.97);
    EXPECT_EQ(meta.array(QLatin1String("durations")), (QJsonArray{0, 1, 2}));
    EXPECT_EQ(jsonStrings(parseJsonArray(readWholeFile(engine + QStringLiteral("/vocab.json")))),
        (QStringList{
            QStringLiteral("<unk>"), QStringLiteral("\u2581a"), QStringLiteral("b"), QStringLiteral("\u2581c")}));
    EXPECT_EQ(QFileInfo(engine + QStringLiteral("/embedding.f16")).size(), (tokens + 1) * prediction * 2);

    kvt::RuntimeSession mel(engine + QStringLiteral("/mel.openvino"));
    EXPECT_EQ(mel.inputShape(QStringLiteral("audio_rows")), (kvt::Tensor::Shape{1, 16, 1, 152}));
    EXPECT_EQ(mel.outputShape(QStringLiteral("mel")), (kvt::Tensor::Shape{1, mels, 1, 151}));
    kvt::RuntimeSession encoder(engine + QStringLiteral("/encoder.openvino"));
    EXPECT_EQ(encoder.outputShape(QStringLiteral("enc_proj")), (kvt::Tensor::Shape{1, prediction, 1, 19}));
    kvt::RuntimeSession decoder(engine + QStringLiteral("/decoder.openvino"));
    EXPECT_EQ(decoder.inputShape(QStringLiteral("embed")), (kvt::Tensor::Shape{decode.decodeLanes, prediction, 1, 1}));
    EXPECT_EQ(decoder.outputShape(QStringLiteral("logits")),
        (kvt::Tensor::Shape{decode.decodeLanes, tokens + 1 + durations, 1, decode.decodeWidth}));

    // The encoder runs over the valid frames only: with 5 of 19 valid, the rest of its output is zero.
    std::vector<kvt::Half> melIn(mels * 151, kvt::halfFromFloat(0.5f)), keyBias(19, kvt::halfFromFloat(-40000.0f)),
        padMask(19, kvt::halfFromFloat(1.0f)), projection(prediction * 19);
    std::fill_n(keyBias.begin(), 5, kvt::Half(0));
    const kvt::BufferBinding inputs[] = {
        {QStringLiteral("mel"), kvt::BufferElement::float16, {1, mels, 1, 151}, melIn.data()},
        {QStringLiteral("key_bias"), kvt::BufferElement::float16, {1, 19, 1, 1}, keyBias.data()},
        {QStringLiteral("pad_mask"), kvt::BufferElement::float16, {1, 1, 1, 19}, padMask.data()}};
    const kvt::BufferBinding output{
        QStringLiteral("enc_proj"), kvt::BufferElement::float16, {1, prediction, 1, 19}, projection.data()};
    encoder.bind(inputs, {&output, 1}).predict();
    for (std::int64_t channel = 0; channel < prediction; ++channel) {
        EXPECT_NE(projection[std::size_t(channel * 19 + 4)], kvt::Half(0));
        for (std::int64_t frame = 5; frame < 19; ++frame)
            EXPECT_EQ(projection[std::size_t(channel * 19 + frame)], kvt::Half(0));
    }
}

TEST_F(EnginePreparation, AFailedOrCancelledPreparationLeavesTheOldFolderAndNoOther)
{
    writePublisherFolder(QStringLiteral("joint.head.bias"));
    EXPECT_THROW(prepareSpeechEngine(publisher, engine), Failure);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("publisher")});

    writePublisherFolder();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(prepareSpeechEngine(publisher, engine, {}, stop.get_token()), TaskCancelled);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("publisher")});

    // A preparation that succeeds replaces an older folder whole; one that fails leaves it.
    QDir().mkpath(engine);
    writeFileAtomically(engine + QStringLiteral("/stale"), "x");
    prepareSpeechEngine(publisher, engine);
    EXPECT_FALSE(QFileInfo::exists(engine + QStringLiteral("/stale")));
    writeFileAtomically(publisher + QStringLiteral("/config.json"), "{");
    EXPECT_THROW(prepareSpeechEngine(publisher, engine), JsonFailure);
    EXPECT_TRUE(QFileInfo::exists(engine + QStringLiteral("/meta.json")));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("publisher"), QStringLiteral("quomi")}));
}

TEST_F(EnginePreparation, TheBatchRecognizerLoadsThePublisherFolderItselfAndDecodesEveryWindow)
{
    writePublisherFolder();
    BatchRecognizer recognizer(publisher);
    // Five tiny windows' worth of sound: each is encoded and decoded, and tokens run forward in time.
    std::mt19937 random(3);
    std::normal_distribution<float> sound(0.0f, 0.3f);
    std::vector<float> samples(5 * 2400);
    for (float& sample : samples)
        sample = sound(random);
    const BatchTranscript transcript = recognizer.transcribe(samples);
    double last = 0;
    for (const RecognizedToken& token : transcript.tokens) {
        EXPECT_TRUE(QStringList(
            {QStringLiteral("<unk>"), QStringLiteral("\u2581a"), QStringLiteral("b"), QStringLiteral("\u2581c")})
                .contains(token.piece));
        EXPECT_GE(token.start, last);
        EXPECT_GT(token.end, token.start);
        last = token.start;
    }
    EXPECT_LE(last, double(samples.size()) / 160);
    EXPECT_EQ(recognizer.transcribe({}).text, QString());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(recognizer.transcribe(samples, stop.get_token()), TaskCancelled);
}

TEST_F(EnginePreparation, AFolderTheBatchRecognizerCannotUseGivesTheLoadSentence)
{
    const auto sentence = [&] {
        try {
            BatchRecognizer recognizer(publisher);
        } catch (const Failure& failure) {
            return failure.sentence();
        }
        return QStringLiteral("loaded");
    };
    EXPECT_EQ(sentence(), QStringLiteral("The speech model could not be loaded."));
    writePublisherFolder();
    QFile weights(publisher + QStringLiteral("/model.safetensors"));
    ASSERT_TRUE(weights.resize(weights.size() - 100));
    EXPECT_EQ(sentence(), QStringLiteral("The speech model could not be loaded."));
    writePublisherFolder(QStringLiteral("decoder.lstm.weight_hh_l1"));
    EXPECT_EQ(sentence(), QStringLiteral("The speech model could not be loaded."));
}

// The record made with the engine tells a sound engine from a damaged one: bytes overwritten in a network's weights,
// a file cut short or gone, a record that is itself damaged or missing.
TEST_F(EnginePreparation, TheRecordTellsADamagedEngineFromASoundOne)
{
    writePublisherFolder();
    const QString made = folder.filePath(QStringLiteral("made"));
    prepareSpeechEngine(publisher, made);
    const auto damaged = [&](const std::function<void(const QString&)>& damage) {
        std::filesystem::remove_all(engine.toStdString());
        std::filesystem::copy(made.toStdString(), engine.toStdString(), std::filesystem::copy_options::recursive);
        damage(engine);
        return !preparedEngineIsIntact(engine);
    };
    EXPECT_FALSE(damaged([](const QString&) {})) << "an untouched copy";
    EXPECT_TRUE(damaged([](const QString& at) {
        QFile weights(at + QStringLiteral("/encoder.openvino/model.bin"));
        ASSERT_TRUE(weights.open(QIODevice::ReadWrite));
        ASSERT_EQ(weights.write(QByteArray(64, char(0xFF))), 64);
    })) << "overwritten weights";
    EXPECT_TRUE(damaged([](const QString& at) { QFile::resize(at + QStringLiteral("/vocab.json"), 10); }))
        << "a cut vocabulary";
    EXPECT_TRUE(damaged([](const QString& at) { QFile::remove(at + QStringLiteral("/embedding.f16")); }))
        << "a missing file";
    EXPECT_TRUE(damaged([](const QString& at) { QFile::resize(at + QStringLiteral("/prepared.json"), 20); }))
        << "a cut record";
    EXPECT_TRUE(damaged([](const QString& at) { QFile::remove(at + QStringLiteral("/prepared.json")); }))
        << "no record";
}

// What a killed preparation leaves beside the destination (its temporary folder, or an older engine set aside) goes;
// the engine and everything else stay.
TEST_F(EnginePreparation, WhatUnfinishedPreparationsLeftIsRemoved)
{
    writePublisherFolder();
    prepareSpeechEngine(publisher, engine);
    for (const char* leftover : {"quomi.partial-0123456789abcdef", "quomi.old-fedcba9876543210"}) {
        QDir().mkpath(folder.filePath(QLatin1String(leftover)));
        writeFileAtomically(folder.filePath(QLatin1String(leftover)) + QStringLiteral("/model.bin"), "half");
    }
    QDir().mkpath(folder.filePath(QStringLiteral("other.partial-1")));
    removeUnfinishedPreparations(engine);
    EXPECT_EQ(entries(),
        (QStringList{QStringLiteral("other.partial-1"), QStringLiteral("publisher"), QStringLiteral("quomi")}));
    EXPECT_TRUE(preparedEngineIsIntact(engine));
}

// A write that the system refuses (here past the process's file size limit, as a full disk refuses it) says which
// folder could not be written and why, and leaves nothing behind.
TEST_F(EnginePreparation, AWriteTheSystemRefusesSaysWhereAndWhy)
{
    writePublisherFolder();
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString sentence;
    try {
        prepareSpeechEngine(publisher, engine);
    } catch (const Failure& failure) {
        sentence = failure.sentence();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("The speech engine's network could not be written to ") + engine))
        << sentence.toStdString();
    EXPECT_TRUE(sentence.endsWith(QStringLiteral(": File too large."))) << sentence.toStdString();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("publisher")});
}
