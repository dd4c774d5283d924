// The local models' figures, measured on the published weights through the manager as the program uses it: a warm
// transcription of 7 s of human speech with no model cleanup, the batch time of each recording named on the command
// line (LocalModelsFigures [RECORDING.wav...]; LocalModelsFigures --batch RECORDING.wav measures that alone), the
// tokens that a second cleanup with the same settings evaluates, the longest main-loop turn while a model loads and
// replies, and the resident memory before the load and after the release. Prints one line a figure: name, value,
// target and unit, separated by tabs. Needs `scripts/test-models speech` and `scripts/test-models chat`.

#include "Speech/Local/LocalModels.h"

#include "Cleanup/Prompts/AppWritingCategory.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Prompts/EditingDemonstrations.h"
#include "Networks/Chat/ChatModel.h"
#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace zindle;
using zindle::testing::runTask;

namespace {

constexpr auto longWait = std::chrono::minutes(5);

// A figure without a target of its own is printed with "-" in its place.
void print(const char* name, double value, std::optional<double> target, const char* unit)
{
    const QByteArray bound = target ? QByteArray::number(*target) : QByteArrayLiteral("-");
    std::printf("%s\t%.1f\t%s\t%s\n", name, value, bound.constData(), unit);
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The longest gap between turns of the main loop while it lives: a timer asks for a turn every millisecond.
class LoopWatch
{
public:
    LoopWatch()
    {
        clock_.start();
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start();
    }
    qint64 longestMilliseconds() const { return longest_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 longest_ = 0;
};

// The data root as an install leaves it, with the small chat model as the cleanup file.
LocalModelsSetup installedPack(const QString& root, const QString& speech, const QString& chat)
{
    const QString engine = root + QStringLiteral("/models/kelvatra-labs/quomi");
    QDir().mkpath(QFileInfo(engine).absolutePath());
    QFile::link(speech + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine);
    const QString detector = root + QStringLiteral("/models/snakers4/silero-vad/silero_vad_op18_ifless.onnx");
    QDir().mkpath(QFileInfo(detector).absolutePath());
    QFile::copy(QStringLiteral(ZINDLE_DETECTOR), detector);
    writeFileAtomically(root + QStringLiteral("/installed.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("speechPath"), engine}, {QStringLiteral("tokenizerPath"), QString()},
                          {QStringLiteral("engine"), QStringLiteral("quomi")}})
            .toJson());
    return {.modelsRoot = root, .cleanupModelFile = chat, .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))};
}

// A data root where every file of the pack is already in place, as after a download that was cut off just before
// its end, and the manifest naming them: the small chat model stands in for the pack's cleanup file, with its size
// and without a digest. An install then verifies the speech weights, prepares, loads and warms, without a network.
LocalModelsSetup downloadedPack(const QString& root, const QString& speech, const QString& chat)
{
    const QString publisher = QStringLiteral("/models/nvidia/parakeet-tdt-0.6b-v3");
    QDir().mkpath(root + QStringLiteral("/models/nvidia"));
    QFile::link(speech + QStringLiteral("/Models") + publisher, root + publisher);
    const QString engine = root + QStringLiteral("/models/kelvatra-labs/quomi");
    QDir().mkpath(QFileInfo(engine).absolutePath());
    QFile::link(speech + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine);

    QJsonArray manifest = QJsonDocument::fromJson(
        readWholeFile(qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/Resources/LocalModelPack.json")))
                              .array();
    QJsonObject cleanup = manifest[1].toObject();
    const QString cleanupFile = cleanup[QStringLiteral("repo")].toString();
    QJsonObject file = cleanup[QStringLiteral("files")].toArray()[0].toObject();
    file[QStringLiteral("bytes")] = QFileInfo(chat).size();
    file.remove(QStringLiteral("sha256"));
    cleanup[QStringLiteral("files")] = QJsonArray{file};
    manifest[1] = cleanup;
    const QString target =
        root + QStringLiteral("/models/") + cleanupFile + u'/' + file[QStringLiteral("path")].toString();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::link(chat, target);
    const QString manifestPath = root + QStringLiteral("/manifest.json");
    writeFileAtomically(manifestPath, QJsonDocument(manifest).toJson());
    return {.modelsRoot = root,
        .manifestPath = manifestPath,
        .detectorSource = QStringLiteral(ZINDLE_DETECTOR),
        .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))};
}

std::vector<float> speechOf(double seconds)
{
    std::vector<float> samples;
    for (const zindle::testing::PublishedRecording& recording : zindle::testing::librivoxRecordings()) {
        const std::vector<float> more = zindle::testing::readRecording(recording.path);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    samples.resize(std::size_t(seconds * 16000));
    return samples;
}

double megabytes(std::int64_t bytes)
{
    return double(bytes) / 1e6;
}

// The models prepared, and a first dictation cleaned after the warm-up, with the longest main-loop turn meanwhile.
void measurePreparation(LocalModels& models)
{
    double longestTurn = 0;
    {
        const LoopWatch watch;
        QElapsedTimer elapsed;
        elapsed.start();
        runTask(models.prepare(), longWait);
        const double preparation = double(elapsed.restart());
        // A dictation's own instructions, as a session into a mail window builds them.
        CleanupOptions options;
        options.app = CleanupAppContext{QStringLiteral("Mail"), AppWritingCategory::email};
        runTask(models.clean(QStringLiteral("so we meet at five on friday"), localCleanupPrompt(options)), longWait);
        const double dictation = double(elapsed.elapsed());
        longestTurn = double(watch.longestMilliseconds());
        print("Preparation: speech, detector and cleanup model loaded and warmed", preparation, std::nullopt, "ms");
        print("Local cleanup of a dictation after the warm-up", dictation, std::nullopt, "ms");
        print("Local cleanup of a dictation after the warm-up: prompt tokens evaluated",
            models.lastCleanupPromptUse().evaluated, std::nullopt, "tokens");
    }
    print("Longest main-loop turn during a load and a reply", longestTurn, 50, "ms");
}

// The chat model as the manager asks it: the instructions and example edits, then the dictation's turn. The first
// reply evaluates them all; a second with the same settings only its own turn and what follows.
void measureSecondCleanup(const QString& chat)
{
    const std::shared_ptr<ChatModel> model = runTask(ChatModel::load(chat), longWait);
    const auto request = [](const QString& text) {
        ChatRequest request{.instructions = CleanupPolicy::prompt(QStringView(), {true, true, true})};
        for (const EditingDemonstrations::Message& message : EditingDemonstrations::messages(true, true))
            request.history.push_back(
                {message.role == EditingDemonstrations::Message::Role::user ? ChatTurn::Role::user
                                                                            : ChatTurn::Role::assistant,
                    message.text});
        request.userText = EditingDemonstrations::transcriptTurn(text);
        return request;
    };
    const auto replyTo = [&](const QString& text) -> Task<void> {
        ChatReply reply = model->reply(request(text));
        while (co_await reply.next()) {}
    };
    runTask(replyTo(QStringLiteral("hello")), longWait);
    const ChatPromptUse first = model->lastPromptUse();
    runTask(replyTo(QStringLiteral("i think the train leaves at nine")), longWait);
    const ChatPromptUse second = model->lastPromptUse();
    print("First cleanup: prompt tokens evaluated", first.evaluated, std::nullopt, "tokens");
    print("Second cleanup: prompt tokens evaluated", second.evaluated, 32, "tokens");
}

// The median of `runs` transcriptions of `samples`, in milliseconds.
double medianTranscription(LocalModels& models, const std::vector<float>& samples, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        runTask(models.transcribe(samples), longWait);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

void printBatchTime(LocalModels& models, const QString& recording)
{
    print(qPrintable(QStringLiteral("Batch time of ") + QFileInfo(recording).fileName()),
        medianTranscription(models, zindle::testing::readRecording(recording), 5), std::nullopt, "ms");
}

void measureTranscription(LocalModels& models, const QStringList& recordings)
{
    // The detector and the engine over a whole 7 s recording, as a release finds it when nothing was recognised
    // while the key was held; release to text itself is what scripts/measure-local times in the editor.
    print("Transcription of 7 s at once, warm, no model cleanup: detector and engine, median",
        medianTranscription(models, speechOf(7), 7), std::nullopt, "ms");
    // The whole recording transcribed at once, as a release without recognition while the key is held would: the
    // figure that scripts/measure-local sets release to text against.
    for (const QString& path : recordings)
        printBatchTime(models, path);
}

void measureRelease(LocalModels& models, std::int64_t residentBefore)
{
    const std::int64_t residentLoaded = models.memoryFigures().residentBytes;
    models.setRetainingModels(false);
    zindle::testing::runPending();
    const std::int64_t residentAfter = models.memoryFigures().residentBytes;
    print("Resident memory with the models loaded", megabytes(residentLoaded), std::nullopt, "MB");
    print("Resident memory after the release, above before the load", megabytes(residentAfter - residentBefore), 150,
        "MB");
}

void measureInstall(const QString& speech, const QString& chat)
{
    TemporaryFolder installRoot(QStringLiteral("local-install-"));
    LocalModels installing(downloadedPack(installRoot.path(), speech, chat));
    const LoopWatch watch;
    QElapsedTimer elapsed;
    elapsed.start();
    runTask(installing.install({}), longWait);
    print("Install of a downloaded pack: verify, load and warm", double(elapsed.elapsed()), std::nullopt, "ms");
    print("Longest main-loop turn during an install", double(watch.longestMilliseconds()), 50, "ms");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString speech;
    QString chat;
    QString whyMissing;
    speech = zindle::testing::publishedModel(QStringLiteral("speech"), &whyMissing);
    if (!speech.isEmpty())
        chat = zindle::testing::publishedModel(QStringLiteral("chat"), &whyMissing);
    if (speech.isEmpty() || chat.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(whyMissing));
        return 1;
    }
    // LocalModelsFigures --batch RECORDING.wav: that recording's batch time alone, with the speech models alone
    // loaded, for a measurement that sets it beside a dictation of the recording made a moment before.
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--batch")) {
        TemporaryFolder root(QStringLiteral("local-batch-"));
        LocalModels models(installedPack(root.path(), speech, chat));
        runTask(models.prepareSpeechOnly(), longWait);
        printBatchTime(models, arguments[2]);
        return 0;
    }
    // The program's own clock stands still: on a busy machine a cleanup's 15 s limit would end the measurement.
    // Every time below is read from a timer of its own.
    const zindle::testing::TestClock clock;
    TemporaryFolder root(QStringLiteral("local-figures-"));
    LocalModels models(installedPack(root.path(), speech, chat));
    const std::int64_t residentBefore = models.memoryFigures().residentBytes;
    measurePreparation(models);
    measureSecondCleanup(chat);
    measureTranscription(models, application.arguments().mid(1));
    measureRelease(models, residentBefore);
    // Last: the memory figures above are of the first manager alone.
    measureInstall(speech, chat);
    return 0;
}
