#pragma once
// The local research harness: a JSON configuration names one measurement (its kind), a model and a list of inputs;
// the inputs run one after another and one JSON report gives load time, memory, per-input timings and the text of
// every stage. "residency", "pipeline" and "editing" go through a local model manager of the run's own; "cleanup",
// "batch", "streaming" and the voice-activity measurement load one model directly. Main thread; the models work on
// their own.

#include "Support/Async/Task.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace zindle {

namespace LocalResearch {

struct Configuration
{
    QString kind;
    QString model;
    QStringList inputs;
    bool compact = false;
    std::optional<QString> promptOverride;
    bool demonstrations = false;
    std::optional<QString> extraInstructions;
    std::optional<QString> cleanupModel;
    double holdSeconds = 0; // clamped to 0...180; not a number counts as 0

    // Strict: a missing required key, a value of the wrong type or text that is no JSON object throws JsonFailure;
    // null in an optional key means absent.
    static Configuration decode(QByteArrayView json);
};

// "streaming" hands the recogniser 320 ms of 16 kHz audio at a time.
inline constexpr std::size_t streamingChunkSamples = 5120;

// The short prompt that "cleanup" sends when `compact` is set.
const QString& compactPrompt();
// The generation's token limit: the formatted text's UTF-8 bytes, clamped to 96...1024.
int tokenLimit(const QString& formatted);

// 0 after the report was written, 1 after any failure, which is printed as one line. Never throws.
Task<int> run(QString configurationPath, QString outputPath);

} // namespace LocalResearch

} // namespace zindle
