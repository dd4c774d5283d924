// The prepared speech engine (scripts/test-models): loading its three networks, each stage on 3, 7 and 15 s of
// speech, and the recogniser's whole transcription of 3, 7 and 15 s of human speech with the memory it holds. Run a
// release build: SpeechEngineBenchmarks [--benchmark_filter=...].

#include "Inference/HalfFloat.h"
#include "Inference/RuntimeSession.h"
#include "Quomi/Quomi.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/PublishedRecordings.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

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
}
BENCHMARK(decoderStage)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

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
Samples speech(double seconds)
{
    Samples samples;
    for (const zindle::testing::PublishedRecording& recording : zindle::testing::librivoxRecordings()) {
        const std::vector<float> more = zindle::testing::readRecording(recording.path);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    samples.resize(std::size_t(seconds * 16000));
    return samples;
}

void transcription(benchmark::State& state)
{
    auto recognizer = loadRecognizer(state);
    if (!recognizer)
        return;
    const Samples samples = speech(double(state.range(0)));
    recognizer->transcribeSamples(samples, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer->transcribeSamples(samples, {}));
}
BENCHMARK(transcription)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

} // namespace

// The recogniser's serial worker runs an event loop, which needs an application object.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
