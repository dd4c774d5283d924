// The prepared speech engine (scripts/test-models): loading its three networks, each stage on 3, 7 and 15 s of
// speech, the recogniser's whole transcription of 3, 7 and 15 s of human speech with the memory it holds and its
// time beside that of its model calls, and the memory of transcribing one and two hours. Run a release build:
// SpeechEngineBenchmarks [--benchmark_filter=...].

#include "Inference/HalfFloat.h"
#include "Inference/RuntimeSession.h"
#include "Quomi/Pipeline.h"
#include "Quomi/Quomi.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/PublishedRecordings.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <QElapsedTimer>
#include <QFile>

#include <array>
#include <cmath>
#include <memory>

using namespace kvt;

namespace {

QString engineFolder()
{
    QString models = qEnvironmentVariable("ZINDLE_TEST_MODELS");
    if (models.isEmpty())
        models = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache")) +
            QStringLiteral("/zindle-build-models");
    return models + QStringLiteral("/Models/models/kelvatra-labs/quomi");
}

struct Engine
{
    zindle::JsonReader meta{
        zindle::parseJsonObject(zindle::readWholeFile(engineFolder() + QStringLiteral("/meta.json")))};
    std::int64_t value(const char* key) const { return meta.integer(QLatin1String(key)); }
    std::int64_t hop = value("hop_length"), rows = value("n_rows"), melFrames = value("valid_frames"),
                 mels = value("n_mels"), encoderFrames = value("enc_frames"), joint = value("joint_hidden"),
                 width = value("decode_width"), state = value("pred_layers") * value("pred_hidden"),
                 predictionHidden = value("pred_hidden"),
                 classes = value("vocab_size") + 1 + meta.array(QLatin1String("durations")).size();
    RuntimeSession mel{engineFolder() + QStringLiteral("/mel.openvino")};
    RuntimeSession encoder{engineFolder() + QStringLiteral("/encoder.openvino")};
    RuntimeSession decoder{engineFolder() + QStringLiteral("/decoder.openvino")};
    std::int64_t lanes = decoder.inputShape(QStringLiteral("embed"))->front();

    std::vector<Half> audioRows = buffer(hop * rows), melMask = buffer(melFrames), melOut = buffer(mels * melFrames),
                      keyBias = buffer(encoderFrames),
                      padMask = std::vector<Half>(std::size_t(encoderFrames), halfFromFloat(1)),
                      projection = buffer(joint * encoderFrames), embed = buffer(lanes * predictionHidden),
                      hiddenIn = buffer(lanes * state), cellIn = buffer(lanes * state),
                      step = buffer(lanes * joint * width), logits = buffer(lanes * classes * width),
                      hiddenOut = buffer(lanes * state), cellOut = buffer(lanes * state);

    static std::vector<Half> buffer(std::int64_t count) { return std::vector<Half>(std::size_t(count)); }
    static BufferBinding bind(const char* name, std::vector<std::int64_t> shape, std::vector<Half>& memory)
    {
        return {QString::fromLatin1(name), BufferElement::float16, std::move(shape), memory.data()};
    }

    BoundCall melCall()
    {
        const BufferBinding in[] = {
            bind("audio_rows", {1, hop, 1, rows}, audioRows), bind("mel_mask", {1, 1, 1, melFrames}, melMask)};
        const BufferBinding out = bind("mel", {1, mels, 1, melFrames}, melOut);
        return mel.bind(in, {&out, 1});
    }
    BoundCall encoderCall()
    {
        const BufferBinding in[] = {bind("mel", {1, mels, 1, melFrames}, melOut),
            bind("key_bias", {1, encoderFrames, 1, 1}, keyBias), bind("pad_mask", {1, 1, 1, encoderFrames}, padMask)};
        const BufferBinding out = bind("enc_proj", {1, joint, 1, encoderFrames}, projection);
        return encoder.bind(in, {&out, 1});
    }
    BoundCall decoderCall()
    {
        const BufferBinding in[] = {bind("embed", {lanes, predictionHidden, 1, 1}, embed),
            bind("h_in", {lanes, state, 1, 1}, hiddenIn), bind("c_in", {lanes, state, 1, 1}, cellIn),
            bind("enc_step", {lanes, joint, 1, width}, step)};
        const BufferBinding out[] = {bind("logits", {lanes, classes, 1, width}, logits),
            bind("h_out", {lanes, state, 1, 1}, hiddenOut), bind("c_out", {lanes, state, 1, 1}, cellOut)};
        return decoder.bind(in, out);
    }

    // A window of `seconds` of a tone with noise, and the masks the engine sets for it.
    void fill(double seconds)
    {
        const auto samples = std::int64_t(seconds * 16000);
        std::fill(audioRows.begin(), audioRows.end(), Half(0));
        for (std::int64_t d = 0; d < samples; ++d) {
            const std::int64_t p = 256 + d;
            const float value = 0.1f * float(std::sin(double(d) * 0.05)) + 0.01f * float((d * 7919) % 101 - 50) / 50;
            audioRows[std::size_t((p % hop) * rows + p / hop)] = halfFromFloat(value);
        }
        const std::int64_t validMel = std::min(samples / hop + 1, melFrames);
        for (std::int64_t i = 0; i < melFrames; ++i)
            melMask[std::size_t(i)] = halfFromFloat(i < validMel ? 1.0f : 0.0f);
        const std::int64_t valid = std::min((samples + 8 * hop - 1) / (8 * hop), encoderFrames);
        for (std::int64_t i = 0; i < encoderFrames; ++i)
            keyBias[std::size_t(i)] = halfFromFloat(i < valid ? 0.0f : -40000.0f);
    }
};

std::unique_ptr<Engine> loadEngine(benchmark::State& state)
{
    try {
        return std::make_unique<Engine>();
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("no prepared engine; run scripts/test-models: ") + error.what()).c_str());
        return nullptr;
    }
}

void loading(benchmark::State& state)
{
    for (auto _ : state) {
        auto engine = loadEngine(state);
        if (!engine)
            return;
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(loading)->Unit(benchmark::kMillisecond)->Iterations(3);

void melStage(benchmark::State& state)
{
    auto engine = loadEngine(state);
    if (!engine)
        return;
    engine->fill(double(state.range(0)));
    BoundCall call = engine->melCall();
    for (auto _ : state)
        call.predict();
}
BENCHMARK(melStage)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

void encoderStage(benchmark::State& state)
{
    auto engine = loadEngine(state);
    if (!engine)
        return;
    engine->fill(double(state.range(0)));
    engine->melCall().predict();
    BoundCall call = engine->encoderCall();
    for (auto _ : state)
        call.predict();
}
BENCHMARK(encoderStage)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

// One decoder call scores every lane; a window needs about one call per token and one per run of blanks, so the
// stage is reported per call and per window at a typical rate of three calls a second of speech.
void decoderStage(benchmark::State& state)
{
    auto engine = loadEngine(state);
    if (!engine)
        return;
    BoundCall call = engine->decoderCall();
    const std::int64_t calls = 3 * state.range(0);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < calls; ++i)
            call.predict();
    }
    state.counters["calls"] = double(calls);
    // The prepared engine's geometry, so that a figure is never read against an engine prepared by another build.
    state.counters["lanes"] = double(engine->lanes);
    state.counters["frames"] = double(engine->width);
}
BENCHMARK(decoderStage)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

// The floating-point operations of the encoder's matrix products with weights, for each encoder frame it is given:
// two for each weight of each product, read from the network itself.
double encoderOperationsPerFrame()
{
    const std::shared_ptr<ov::Model> encoder =
        ov::Core().read_model((engineFolder() + QStringLiteral("/encoder.openvino/model.xml")).toStdString());
    double operations = 0;
    for (const std::shared_ptr<ov::Node>& node : encoder->get_ordered_ops()) {
        if (std::string(node->get_type_name()) != "MatMul")
            continue;
        const ov::PartialShape weights = node->get_input_partial_shape(1);
        if (weights.rank().is_static() && weights.rank().get_length() == 2 && weights.is_static())
            operations += 2.0 * double(weights[0].get_length()) * double(weights[1].get_length());
    }
    return operations;
}

// A matrix product of the encoder's most frequent shape, `rows` frames of 1024 by float weights of 1024 x 4096, as
// the runtime runs it for the engine: the arithmetic rate this machine reaches on the same cores.
double matrixProductRate(std::int64_t rows, benchmark::State& state)
{
    namespace ops = ov::opset13;
    auto input = std::make_shared<ops::Parameter>(ov::element::f32, ov::Shape{1, std::size_t(rows), 1024});
    input->output(0).set_names({"x"});
    std::vector<float> values(1024 * 4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 17) / 17 - 0.5f;
    auto weights = std::make_shared<ops::Constant>(ov::element::f32, ov::Shape{4096, 1024}, values);
    auto product = std::make_shared<ops::MatMul>(input, weights, false, true);
    product->output(0).set_names({"y"});
    auto model = std::make_shared<ov::Model>(ov::OutputVector{product}, ov::ParameterVector{input});
    const zindle::TemporaryFolder folder(QStringLiteral("matrix-product-"));
    const QString path = folder.filePath(QStringLiteral("product.openvino"));
    QDir().mkpath(path);
    ov::save_model(model, (path + QStringLiteral("/model.xml")).toStdString(), false);
    const RuntimeSession session(path);
    std::vector<float> x(std::size_t(rows) * 1024, 0.25f), y(std::size_t(rows) * 4096);
    const BufferBinding in{QStringLiteral("x"), BufferElement::float32, {1, rows, 1024}, x.data()};
    const BufferBinding out{QStringLiteral("y"), BufferElement::float32, {1, rows, 4096}, y.data()};
    BoundCall call = session.bind({&in, 1}, {&out, 1});
    call.predict();
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    while (clock.elapsed() < 2000 || calls < 20) {
        call.predict();
        ++calls;
    }
    benchmark::DoNotOptimize(y.data());
    state.counters["productGflops"] = 2.0 * double(rows) * 1024 * 4096 * calls / (double(clock.nsecsElapsed()));
    return 2.0 * double(rows) * 1024 * 4096 * calls / (double(clock.nsecsElapsed()) / 1e9);
}

// overMatrixProduct is the encoder's arithmetic rate on `seconds` of audio divided by that of one matrix product of
// its most frequent shape on as many frames, on the same cores: how close to this machine's limit the engine runs,
// on any processor.
void encoderArithmetic(benchmark::State& state)
{
    auto engine = loadEngine(state);
    if (!engine)
        return;
    const double seconds = double(state.range(0));
    engine->fill(seconds);
    const std::int64_t frames = std::min<std::int64_t>(
        (std::int64_t(seconds * 16000) + 8 * engine->hop - 1) / (8 * engine->hop), engine->encoderFrames);
    engine->melCall().predict();
    BoundCall call = engine->encoderCall();
    call.predict();
    double wallSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        call.predict();
        wallSeconds += double(clock.nsecsElapsed()) / 1e9;
    }
    const double encoderRate = encoderOperationsPerFrame() * double(frames) * double(state.iterations()) / wallSeconds;
    const double productRate = matrixProductRate(frames, state);
    state.counters["encoderGflops"] = encoderRate / 1e9;
    state.counters["overMatrixProduct"] = encoderRate / productRate;
}
BENCHMARK(encoderArithmetic)->Arg(7)->Unit(benchmark::kMillisecond);

// The resident memory of this process, and its peak, in bytes.
std::pair<double, double> residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double resident = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const auto kilobytes = [&] { return line.mid(6).trimmed().split(' ').front().toDouble() * 1024; };
            if (line.startsWith("VmRSS:"))
                resident = kilobytes();
            else if (line.startsWith("VmHWM:"))
                peak = kilobytes();
        }
    }
    return {resident, peak};
}

std::unique_ptr<Quomi> loadRecognizer(benchmark::State& state)
{
    try {
        return std::make_unique<Quomi>(engineFolder(), ComputeUnits::cpuAndNeuralEngine);
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("no prepared engine; run scripts/test-models: ") + error.what()).c_str());
        return nullptr;
    }
}

void recognizerLoading(benchmark::State& state)
{
    for (auto _ : state) {
        auto recognizer = loadRecognizer(state);
        if (!recognizer)
            return;
        benchmark::DoNotOptimize(recognizer.get());
        const auto [resident, peak] = residentBytes();
        state.counters["resident"] =
            benchmark::Counter(resident, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
        state.counters["peak"] = benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
}
BENCHMARK(recognizerLoading)->Unit(benchmark::kMillisecond)->Iterations(3);

// The librivox recordings one after the other, cut to `seconds`: a dictation's worth of human speech.
Samples recordings()
{
    Samples samples;
    for (const zindle::testing::PublishedRecording& recording : zindle::testing::librivoxRecordings()) {
        const std::vector<float> more = zindle::testing::readRecording(recording.path);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    return samples;
}

Samples speech(double seconds)
{
    Samples samples = recordings();
    samples.resize(std::size_t(seconds * 16000));
    return samples;
}

// The recogniser's pipeline with its three sessions in view, so that the time of its model calls can be read.
struct CountedPipeline
{
    std::array<std::shared_ptr<const RuntimeSession>, 3> sessions;
    std::unique_ptr<Pipeline> pipeline;

    // Each session's calls and time inside them, in the order mel, encoder, decoder.
    std::array<SessionActivity, 3> activities() const
    {
        return {sessions[0]->activity(), sessions[1]->activity(), sessions[2]->activity()};
    }
    double modelSeconds() const
    {
        double sum = 0;
        for (const SessionActivity& activity : activities())
            sum += activity.predictingSeconds;
        return sum;
    }
};

std::unique_ptr<CountedPipeline> loadPipeline(benchmark::State& state)
{
    try {
        Assets assets = Assets::load(engineFolder(), ComputeUnits::cpuAndNeuralEngine);
        auto loaded = std::make_unique<CountedPipeline>();
        loaded->sessions = {assets.mel, assets.encoder, assets.decodeStep};
        loaded->pipeline = std::make_unique<Pipeline>(std::move(assets));
        return loaded;
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("no prepared engine; run scripts/test-models: ") + error.what()).c_str());
        return nullptr;
    }
}

// overModelCalls is the transcription's time divided by the time spent inside its model calls: at most 1.1. The
// time of each stage's calls per transcription, and the decoder's count of calls, show where the time goes.
void transcription(benchmark::State& state)
{
    auto loaded = loadPipeline(state);
    if (!loaded)
        return;
    const Samples samples = speech(double(state.range(0)));
    const auto transcribe = [&] {
        ArrayAudioStream stream(samples);
        return loaded->pipeline->run(stream, {});
    };
    transcribe();
    double wallSeconds = 0;
    const std::array<SessionActivity, 3> before = loaded->activities();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(transcribe());
        wallSeconds += double(clock.nsecsElapsed()) / 1e9;
    }
    const std::array<SessionActivity, 3> after = loaded->activities();
    const auto perRun = [&](double total) { return total / double(state.iterations()); };
    double modelSeconds = 0;
    const std::array<const char*, 3> stages = {"melMs", "encoderMs", "decoderMs"};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const double seconds = after[i].predictingSeconds - before[i].predictingSeconds;
        modelSeconds += seconds;
        state.counters[stages[i]] = perRun(seconds * 1000);
    }
    state.counters["decoderCalls"] = perRun(double(after[2].predictions - before[2].predictions));
    state.counters["overModelCalls"] = modelSeconds > 0 ? wallSeconds / modelSeconds : 0;
}
BENCHMARK(transcription)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

// Human speech, over and over, for `seconds`, read as a file is: the stream holds one copy of the recordings.
class RepeatedSpeech final : public AudioStream
{
public:
    RepeatedSpeech(Samples speech, std::int64_t total) : speech_(std::move(speech)), total_(total) {}

    std::optional<std::int64_t> totalSamples() const override { return total_; }
    std::int64_t read(std::int64_t count, Samples& into) override
    {
        const std::int64_t size = std::int64_t(speech_.size());
        const std::int64_t offset = position_ % size;
        const std::int64_t taken = std::min({count, total_ - position_, size - offset});
        into.insert(into.end(), speech_.begin() + offset, speech_.begin() + offset + taken);
        position_ += taken;
        return taken;
    }

private:
    Samples speech_;
    std::int64_t total_;
    std::int64_t position_ = 0;
};

// A long file's memory: the peak resident memory above what was resident before the transcription, with the words
// it found. The peak for two hours equals that for one, apart from the words. Argument: minutes.
void longTranscription(benchmark::State& state)
{
    auto loaded = loadPipeline(state);
    if (!loaded)
        return;
    const Samples speech = recordings();
    for (auto _ : state) {
        RepeatedSpeech stream(speech, state.range(0) * 60 * 16000);
        // Writing 5 resets the process's peak resident memory to its current resident memory.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double before = residentBytes().first;
        const auto [text, words] = loaded->pipeline->run(stream, {});
        state.counters["peakGrowth"] = benchmark::Counter(
            residentBytes().second - before, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
        state.counters["words"] = double(words.size());
        // The words' own memory: the records, their texts and the joined transcript.
        double wordBytes = double(words.size() * sizeof(Word) + std::size_t(text.size()) * 2);
        for (const Word& word : words)
            wordBytes += double(word.text.size()) * 2;
        state.counters["wordBytes"] =
            benchmark::Counter(wordBytes, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
}
BENCHMARK(longTranscription)->Arg(60)->Arg(120)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
