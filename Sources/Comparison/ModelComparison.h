#pragma once
// ModelComparison: the model comparison lab. It records one utterance with a microphone capture of its own (or
// takes a recording file), runs it through one of four comparisons (the speech engine in its runner against the
// previous local recogniser, three cloud recognition paths, the Fast and a Smart local cleanup model, or two
// streaming recognisers with early cloud cleanup), and keeps the blind trials for voting, reveal and export. It
// reports every refusal and failure as one sentence in `status`, never by throwing, and never inserts, pastes or
// saves text.
//
// The controller owns the one lab of the process. Main thread only: every member is called and every published
// value changes there. Model calls, decoding, the runner and the network run elsewhere and are awaited.

#include "Comparison/ComparisonTrial.h"
#include "Comparison/OpenAIComparison.h"
#include "Core/Published.h"
#include "Input/AudioCapture.h"
#include "Speech/Local/LocalModels.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Spawn.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class Microphone;
class QuomiRunner;
class SerialWorker;
class SettingsFile;
class SoundOutput;

// What the lab needs of the program around it, given once.
struct ComparisonServices
{
    Microphone& microphone; // the lab's capture records from it; its input counts as the permission
    SoundOutput& sound; // replays the kept recording
    const SettingsFile& settings; // holds "quomiComparisonModelPath"
    ServiceEndpoints endpoints; // the cloud services' origins
    QString runner; // the QuomiCompare program, beside the app's own binary
    LocalModelsSetup models; // for the managers of the Fast and Smart candidates; its models root is the app's
    // The save panel of the export, awaited without a loop of its own: the chosen file, or nothing when the user
    // cancelled.
    std::function<Task<std::optional<QString>>(QString proposedName)> chooseExportFile;
};

// What the controller hands to start(): the cleanup settings, the keys it holds in memory and, optionally, a file.
struct ComparisonRequest
{
    QString prompt; // the local cleanup prompt
    bool backtrack = true; // resolve spoken corrections
    bool lists = true; // format spoken lists
    bool retain = true; // whether the shared manager keeps its models loaded afterwards
    std::optional<QString> file; // a recording to compare instead of the microphone
    std::optional<QString> deepgramKey;
    std::optional<QString> routerKey;
    std::optional<QString> openAIKey;
    std::optional<QString> elevenLabsKey;
    QString cleanupModel; // the cloud cleanup model id
    QString cloudPrompt; // the cloud cleanup prompt
};

class ModelComparison final : public QObject
{
    Q_OBJECT
public:
    static inline const QString settingsModelPathKey = QStringLiteral("quomiComparisonModelPath");
    static inline const QString exportFileName = QStringLiteral("Zindle model comparisons.txt");

    ModelComparison(LocalModels& local, ComparisonServices services);
    // Stops a recording, terminates a running runner and removes its working folder.
    ~ModelComparison() override;
    ModelComparison(const ModelComparison&) = delete;
    ModelComparison& operator=(const ModelComparison&) = delete;

    // The mode, in this order of precedence: streaming, Fast and Smart, cloud recognition, else local speech.
    Published<bool> directOpenAI{false};
    Published<bool> localSmartComparison{false};
    Published<bool> cloudRecognition{false};
    Published<QString> smartEditorID{QStringLiteral("mlx-community/Llama-3.2-3B-Instruct-4bit")};
    Published<QString> openAIChallenger{QStringLiteral("gpt-live-transcribe")};
    Published<QString> challenger{QStringLiteral("openai/gpt-4o-transcribe")};

    Published<QString> captureSummary;
    Published<bool> canPlayCapture{false};
    Published<bool> recording{false};
    Published<bool> processing{false};
    Published<QString> status{QStringLiteral("Record your own voice, then compare the two results.")};
    Published<std::vector<ComparisonTrial>> trials; // newest first
    Published<std::optional<QUuid>> selectedID;
    Published<float> level{0};

    bool busy() const { return recording || processing; }
    // The Smart candidate's folder: "models/" and smartEditorID below the models root.
    QString smartEditorFolder() const;

    void start(ComparisonRequest request);
    void finish();
    void cancel();
    void clearCapture();
    void playCapture();

    static QString label(std::size_t index) { return ComparisonExport::label(index); }
    void vote(const QString& choice, const QUuid& id);
    void reveal(const QUuid& id);
    // Asks where to save and, once the panel closes, writes every trial as UTF-8 text, atomically.
    void exportResults();

private:
    struct Settings
    {
        QString prompt;
        bool backtrack = true;
        bool lists = true;
        bool retain = true;
    };
    struct CloudKeys
    {
        QString deepgram;
        QString router;
    };
    enum class TrialKind { blind, recognition, streaming };

    QString engineModelFolder() const;
    bool engineSetupPresent() const;
    void startDirect(ComparisonRequest request);
    void startFromFile(QString file, bool direct);
    Task<void> decodeThenCompare(QString file, bool direct);
    void keepCapture(const std::vector<float>& samples);
    void file(std::vector<ComparisonOutput> outputs, std::size_t sampleCount, TrialKind kind);
    void writeExport(const QString& location);
    void endRun(const QString& closing);
    void abandonRun();
    static QString closingSentence(std::exception_ptr error, const std::stop_token& stop);

    // The routes of a recording: compare() for the three modes outside streaming, compareDirect() for streaming.
    void compare(std::vector<float> samples);
    void compareRecognition(std::vector<float> samples, CloudKeys keys);
    void compareSmart(std::vector<float> samples, Settings settings);
    void compareDirect(std::vector<float> samples);

    Task<void> localRun(std::vector<float> samples, Settings settings);
    Task<ComparisonOutput> localOutput(
        QString model, QString raw, double speechSeconds, double loadSeconds, Settings settings);
    Task<void> recognitionRun(std::vector<float> samples, CloudKeys keys, QString batchLabel, QString model);
    Task<ComparisonOutput> deepgramArm(std::vector<float> samples, QString key, QString label, bool levelled);
    Task<ComparisonOutput> batchArm(std::vector<float> samples, QString key, QString label, QString model);
    Task<void> smartRun(std::vector<float> samples, Settings settings, QString folder, QString shortName);
    Task<ComparisonOutput> smartCandidate(
        std::vector<float> samples, Settings settings, QString label, std::optional<QString> folder);
    Task<void> restoreEverydayModels(bool retain, QString closing);
    Task<void> directRun(std::vector<float> samples, StreamingComparisonSetup setup, QString challenger);

    LocalModels& local_;
    ComparisonServices services_;
    AudioCapture audio_;
    std::unique_ptr<QuomiRunner> runner_;
    std::unique_ptr<SerialWorker> decoder_;
    std::optional<QByteArray> capturedAudio_;
    std::optional<CloudKeys> cloudKeys_;
    std::optional<Settings> settings_;
    std::optional<StreamingComparisonSetup> directSettings_;
    Spawned<void> operation_;
    QString workingFolder_; // the runner's, while a local run has one
};

} // namespace zindle
