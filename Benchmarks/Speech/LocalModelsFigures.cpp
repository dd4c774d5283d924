// The local models' figures, measured on the published weights through the manager as the program uses it: a warm
// transcription of 7 s of human speech with no model cleanup, the tokens that a second cleanup with the same
// settings evaluates, the longest main-loop turn while a model loads and replies, and the resident memory before the
// load and after the release. Prints one line a figure: name, value, target and unit, separated by tabs. Needs
// `scripts/test-models speech` and `scripts/test-models chat`.

#include "Speech/Local/LocalModels.h"

#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Prompts/EditingDemonstrations.h"
#include "Networks/Chat/ChatModel.h"
#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/RunLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace zindle;
using zindle::testing::runTask;

namespace {

constexpr auto longWait = std::chrono::minutes(5);

void print(const char* name, double value, double target, const char* unit)
{
    std::printf("%s\t%.1f\t%.0f\t%s\n", name, value, target, unit);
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
    TemporaryFolder root(QStringLiteral("local-figures-"));
    LocalModels models(installedPack(root.path(), speech, chat));
    const std::int64_t residentBefore = models.memoryFigures().residentBytes;

    double longestTurn = 0;
    {
        const LoopWatch watch;
        runTask(models.prepare(), longWait);
        const QString prompt = CleanupPolicy::prompt(QStringView(), {true, true, true});
        runTask(models.clean(QStringLiteral("so we meet at five on friday"), prompt), longWait);
        longestTurn = double(watch.longestMilliseconds());
    }
    print("Longest main-loop turn during a load and a reply", longestTurn, 50, "ms");

    // The chat model as the manager asks it: the instructions and example edits, then the dictation's turn. The
    // first reply evaluates them all; a second with the same settings only its own turn and what follows.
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
        print("First cleanup: prompt tokens evaluated", first.evaluated, 0, "tokens");
        print("Second cleanup: prompt tokens evaluated", second.evaluated, 32, "tokens");
    }

    const std::vector<float> sevenSeconds = speechOf(7);
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        runTask(models.transcribe(sevenSeconds), longWait);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    print("Local transcription of 7 s with warm models, median", median(times), 300, "ms");

    const std::int64_t residentLoaded = models.memoryFigures().residentBytes;
    models.setRetainingModels(false);
    zindle::testing::runPending();
    const std::int64_t residentAfter = models.memoryFigures().residentBytes;
    print("Resident memory with the models loaded", megabytes(residentLoaded), 0, "MB");
    print("Resident memory after the release, above before the load", megabytes(residentAfter - residentBefore), 150,
        "MB");
    return 0;
}
