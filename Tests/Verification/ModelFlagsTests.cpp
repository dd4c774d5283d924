// The real program with each self-test flag that needs models, on the published weights of scripts/test-models:
// the speech engine made from the publisher's transducer, the publisher's transducer itself for the batch and
// streaming research kinds, the speech detector, and small chat models standing in for the default cleanup model
// (the smallest that repeats a short text when told to for the memory check, whose warm-up asks that, a quicker one
// everywhere else). Each run has a headless desktop and a data folder of its own, with those models installed where
// the program looks for them, and its report is read back. The test itself runs outside that desktop, in the
// user's home, where the published models are kept.

#include "Storage/AppPaths.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zindle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zindle::testing::runUntil;

namespace {

const QString recording = u"/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"_s;
const QString spoken = u"he was not an ill disposed young man"_s;

QString words(const QString& text)
{
    QString letters;
    for (const QChar c : text.toLower())
        letters += c.isLetter() ? c : u' ';
    return letters.simplified();
}

class ModelFlags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(published, u"speech"_s);
        ZINDLE_REQUIRE_PUBLISHED_MODEL(chat, u"editor"_s);
        ZINDLE_REQUIRE_PUBLISHED_MODEL(smallChat, u"chat"_s);
        qputenv("XDG_DATA_HOME", folder.filePath(u"data"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", folder.filePath(u"config"_s).toUtf8());
        models = AppPaths::modelsFolder();
        transducer = published + u"/Models/models/nvidia/parakeet-tdt-0.6b-v3"_s;
        detector = models + u"/models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"_s;
        engine = models + u"/models/kelvatra-labs/quomi"_s;
        install(published + u"/Models/models/kelvatra-labs/quomi"_s, engine);
        installCleanup(smallChat);
        QDir().mkpath(QFileInfo(detector).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
        writeFileAtomically(models + u"/installed.json"_s,
            QJsonDocument(QJsonObject{{u"speechPath"_s, models + u"/models/kelvatra-labs/quomi"_s},
                              {u"tokenizerPath"_s, QString()}, {u"engine"_s, u"quomi"_s}})
                .toJson());
    }

    void TearDown() override
    {
        if (zindle_.state() != QProcess::NotRunning) {
            zindle_.kill();
            zindle_.waitForFinished(5000);
        }
    }

    // The default cleanup model cannot be had here: a small one stands where the pack puts it.
    void installCleanup(const QString& model) const
    {
        const QString place = models + u"/models/Qwen/Qwen2.5-1.5B-Instruct-GGUF/qwen2.5-1.5b-instruct-q4_k_m.gguf"_s;
        QFile::remove(place);
        install(model, place);
    }

    static void install(const QString& published, const QString& place)
    {
        QDir().mkpath(QFileInfo(place).absolutePath());
        ASSERT_TRUE(QFile::link(published, place)) << place.toStdString();
    }

    // Runs Zindle with `arguments` on a desktop of its own until it ends by itself; its exit status, or -1 after a
    // crash. The desktop gives the program a home of its own: the data folder is named again inside it.
    int zindle(const QStringList& arguments, std::chrono::milliseconds limit = 10min)
    {
        output.clear();
        // The model flags show nothing: a desktop without a tray or a compositor starts sooner on a busy machine.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DESKTOP_TRAY"_s, u"0"_s);
        environment.insert(u"DESKTOP_COMPOSITOR"_s, u"0"_s);
        zindle_.setProcessEnvironment(environment);
        zindle_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&zindle_, &QProcess::readyRead, &zindle_, [this] { output += zindle_.readAll(); });
        zindle_.start(qEnvironmentVariable("ZINDLE_SOURCE_DIR") + u"/scripts/headless-desktop"_s,
            QStringList{u"env"_s, u"XDG_DATA_HOME="_s + folder.filePath(u"data"_s),
                u"XDG_CONFIG_HOME="_s + folder.filePath(u"config"_s), QStringLiteral(ZINDLE_PROGRAM)} +
                arguments);
        if (!runUntil([&] { return zindle_.state() == QProcess::NotRunning; }, limit))
            return -2;
        output += zindle_.readAll();
        QObject::disconnect(&zindle_, nullptr, nullptr, nullptr);
        return zindle_.exitStatus() == QProcess::NormalExit ? zindle_.exitCode() : -1;
    }

    // The report, or an empty object when none was written.
    QJsonObject report(const QString& name) const
    {
        const QString path = folder.filePath(name);
        return QFileInfo::exists(path) ? parseJsonObject(readWholeFile(path)) : QJsonObject();
    }

    QString research(const QJsonObject& configuration)
    {
        const QString path = folder.filePath(u"research.json"_s);
        writeFileAtomically(path, QJsonDocument(configuration).toJson());
        return path;
    }

    TemporaryFolder folder{u"model-flags-"_s};
    QString published;
    QString smallChat;
    QString chat; // larger and slower, but it repeats a short text when told to
    QString models;
    QString engine;
    QString transducer;
    QString detector;
    QByteArray output;
    QProcess zindle_;
};

TEST_F(ModelFlags, theFormattingCheckReportsEveryCaseAndPassesWhatTheRulesDecide)
{
    const int status = zindle({u"--verify-formatting"_s, folder.filePath(u"formatting.json"_s)});
    const QJsonObject formatting = report(u"formatting.json"_s);
    ASSERT_FALSE(formatting.isEmpty()) << output.toStdString();
    EXPECT_EQ(status, formatting.value(u"passed"_s).toBool() ? 0 : 1) << output.toStdString();
    EXPECT_EQ(formatting.value(u"model"_s), u"mlx-community/Qwen2.5-1.5B-Instruct-4bit"_s);
    EXPECT_EQ(formatting.value(u"cloudUsed"_s), false);
    const QJsonArray cases = formatting.value(u"cases"_s).toArray();
    ASSERT_EQ(cases.size(), 14);
    int deterministic = 0;
    for (const QJsonValue& value : cases) {
        const QJsonObject verdict = value.toObject();
        EXPECT_EQ(verdict.keys().size(), 8);
        // The small model cannot word every case; those the rules finish alone must pass whatever model runs.
        if (verdict.value(u"deterministic"_s).toBool()) {
            ++deterministic;
            EXPECT_TRUE(verdict.value(u"passed"_s).toBool()) << verdict.value(u"case"_s).toString().toStdString();
        }
        const QString line = verdict.value(u"case"_s).toString() + u": "_s +
            (verdict.value(u"passed"_s).toBool() ? u"PASS"_s : u"FAIL"_s) + u" · "_s;
        EXPECT_TRUE(QString::fromUtf8(output).contains(line)) << line.toStdString();
    }
    EXPECT_GE(deterministic, 1);
    const QJsonObject noise = cases.at(12).toObject();
    EXPECT_EQ(noise.value(u"case"_s), u"noise only"_s);
    EXPECT_TRUE(noise.value(u"passed"_s).toBool()) << noise.value(u"output"_s).toString().toStdString();
}

TEST_F(ModelFlags, theLocalCheckTranscribesARealRecordingAndCleansItOnTheDevice)
{
    const int status = zindle({u"--verify-local"_s, recording, folder.filePath(u"local.json"_s)});
    const QJsonObject local = report(u"local.json"_s);
    ASSERT_FALSE(local.isEmpty()) << output.toStdString();
    EXPECT_EQ(local.keys().size(), 12);
    EXPECT_TRUE(words(local.value(u"raw"_s).toString()).startsWith(spoken))
        << local.value(u"raw"_s).toString().toStdString();
    EXPECT_EQ(local.value(u"speechModel"_s), u"Quomi · local speech"_s);
    EXPECT_EQ(local.value(u"cleanupModel"_s), u"mlx-community/Qwen2.5-1.5B-Instruct-4bit"_s);
    EXPECT_EQ(local.value(u"microphoneUsed"_s), false);
    EXPECT_EQ(local.value(u"cloudInferenceUsed"_s), false);
    EXPECT_NEAR(local.value(u"audioSeconds"_s).toDouble(), 2.98, 0.1);
    EXPECT_GT(local.value(u"transcriptionSeconds"_s).toDouble(), 0);
    EXPECT_FALSE(local.value(u"cleaned"_s).toString().isEmpty());
    // The status follows the checks on the texts, which the small model may miss.
    const QString correction = local.value(u"correctionExample"_s).toString().toLower();
    const bool met = !correction.contains(u"tuesday"_s) && correction.contains(u"wednesday"_s) &&
        !local.value(u"projectSummary"_s).toString().isEmpty();
    EXPECT_EQ(status, met ? 0 : 1) << output.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(output).contains(u"Local verification did not meet the expected output checks."_s), !met);
}

TEST_F(ModelFlags, theMemoryCheckSeesBothModelsGoAndComeBack)
{
    installCleanup(chat); // its warm-up must come back complete
    EXPECT_EQ(zindle({u"--verify-model-memory"_s, folder.filePath(u"memory.json"_s)}), 0) << output.toStdString();
    const QJsonObject memory = report(u"memory.json"_s);
    EXPECT_EQ(memory.value(u"residentBefore"_s).toInt(), 2);
    EXPECT_EQ(memory.value(u"residentAfter"_s).toInt(), 0);
    EXPECT_EQ(memory.value(u"residentAfterNonRetainedLoad"_s).toInt(), 0);
    EXPECT_EQ(memory.value(u"residentAfterReturningLocal"_s).toInt(), 2);
    EXPECT_GT(memory.value(u"mlxActiveBytesBefore"_s).toInteger(), 0);
    EXPECT_GT(memory.value(u"footprintBytesBefore"_s).toInteger(), memory.value(u"mlxActiveBytesBefore"_s).toInteger());
    EXPECT_EQ(memory.value(u"downloadsPreserved"_s), true);
    EXPECT_EQ(memory.value(u"cloudUsed"_s), false);
}

TEST_F(ModelFlags, everyResearchKindWritesItsRows)
{
    struct Kind
    {
        QJsonObject configuration;
        int rows;
        std::function<void(const QJsonArray& rows)> check;
    };
    const auto firstOutput = [](const QJsonArray& rows) { return rows.at(0).toObject().value(u"output"_s).toString(); };
    const std::vector<Kind> kinds = {
        {{{u"kind"_s, u"residency"_s}, {u"model"_s, models}, {u"inputs"_s, QJsonArray()}}, -1,
            [](const QJsonArray&) {}},
        {{{u"kind"_s, u"pipeline"_s}, {u"model"_s, models}, {u"cleanupModel"_s, smallChat},
             {u"inputs"_s, QJsonArray{recording}}},
            2,
            [&](const QJsonArray& rows) {
                EXPECT_TRUE(words(rows.at(0).toObject().value(u"raw"_s).toString()).startsWith(spoken));
                EXPECT_EQ(rows.at(1).toObject().value(u"before"_s).toInt(), 2);
                EXPECT_EQ(rows.at(1).toObject().value(u"after"_s).toInt(), 0);
            }},
        {{{u"kind"_s, u"editing"_s}, {u"model"_s, models},
             {u"inputs"_s, QJsonArray{u"Um I think the budget is approximately forty pounds."_s, u"(coughing)"_s}}},
            3,
            [](const QJsonArray& rows) {
                EXPECT_FALSE(rows.at(0).toObject().value(u"output"_s).toString().isEmpty());
                EXPECT_EQ(rows.at(1).toObject().value(u"rejection"_s), u"none"_s);
            }},
        {{{u"kind"_s, u"cleanup"_s}, {u"model"_s, smallChat}, {u"compact"_s, true},
             {u"inputs"_s, QJsonArray{u"Um can we meet at six tomorrow."_s}}},
            1, [&](const QJsonArray& rows) { EXPECT_FALSE(firstOutput(rows).isEmpty()); }},
        {{{u"kind"_s, u"batch"_s}, {u"model"_s, transducer}, {u"inputs"_s, QJsonArray{recording}}}, 1,
            [&](const QJsonArray& rows) {
                EXPECT_TRUE(words(firstOutput(rows)).startsWith(spoken)) << firstOutput(rows).toStdString();
            }},
        {{{u"kind"_s, u"streaming"_s}, {u"model"_s, transducer}, {u"inputs"_s, QJsonArray{recording}}}, 1,
            [&](const QJsonArray& rows) {
                EXPECT_TRUE(words(firstOutput(rows)).startsWith(spoken)) << firstOutput(rows).toStdString();
                EXPECT_GT(rows.at(0).toObject().value(u"finishSeconds"_s).toDouble(), 0);
                EXPECT_TRUE(rows.at(0).toObject().value(u"probabilities"_s).toArray().isEmpty());
            }},
        {{{u"kind"_s, u"voice activity"_s}, {u"model"_s, detector}, {u"inputs"_s, QJsonArray{recording}}}, 1,
            [](const QJsonArray& rows) {
                const QJsonArray probabilities = rows.at(0).toObject().value(u"probabilities"_s).toArray();
                EXPECT_FALSE(probabilities.isEmpty());
                EXPECT_TRUE(
                    std::ranges::any_of(probabilities, [](const QJsonValue& p) { return p.toDouble() >= 0.5; }));
            }},
    };
    for (const Kind& kind : kinds) {
        const QString name = kind.configuration.value(u"kind"_s).toString();
        const QString path = folder.filePath(name + u".json"_s);
        ASSERT_EQ(zindle({u"--research-local"_s, research(kind.configuration), path}), 0) << name.toStdString() << '\n'
                                                                                          << output.toStdString();
        const QJsonObject written = report(name + u".json"_s);
        EXPECT_EQ(written.value(u"kind"_s), name);
        if (kind.rows < 0) {
            EXPECT_EQ(written.keys(),
                (QStringList{u"baselineBytes"_s, u"kind"_s, u"loadSeconds"_s, u"mlxActiveBytes"_s, u"pid"_s,
                    u"warmFootprintBytes"_s}));
            continue;
        }
        const QJsonArray rows = written.value(u"rows"_s).toArray();
        ASSERT_EQ(rows.size(), kind.rows) << name.toStdString();
        EXPECT_EQ(written.value(u"model"_s), kind.configuration.value(u"model"_s));
        EXPECT_GT(written.value(u"peakPhysicalFootprint"_s).toInteger(), 0);
        kind.check(rows);
    }
}

} // namespace
