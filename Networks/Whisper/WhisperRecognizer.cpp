/*
 * Ties a tokenizer and a network, both loaded once in the constructor, to a decoder made anew for
 * each transcribe() call, and hands back the texts of the windows not judged silent.
 */
#include "Networks/Whisper/WhisperRecognizer.h"

#include "Support/Async/Failure.h"

#include <QDir>

namespace zindle {

namespace {

QString tokenizerFile(const std::optional<QString>& folder)
{
    if (!folder || folder->isEmpty())
        throw Failure(QStringLiteral("Local tokenizer files are missing."));
    return QDir(*folder).filePath(QStringLiteral("tokenizer.json"));
}

} // namespace

const QStringList& WhisperRecognizer::requiredEntries()
{
    static const QStringList entries{QStringLiteral("config.json"), QStringLiteral("model.safetensors"),
        QStringLiteral("tokenizer.json"), QStringLiteral("tokenizer_config.json")};
    return entries;
}

// Members initialize in declaration order, tokenizer first, so a missing or unreadable tokenizer
// fails before the model is loaded.
WhisperRecognizer::WhisperRecognizer(
    const QString& modelFolder, const std::optional<QString>& tokenizerFolder, int threads)
    : tokenizer_(tokenizerFile(tokenizerFolder)), network_(modelFolder, threads)
{}

QStringList WhisperRecognizer::transcribe(
    std::span<const float> samples, const WhisperDecodingOptions& options, std::stop_token stop)
{
    // A new decoder starts its random generator from the same fixed seed, so sampling in one call
    // does not depend on earlier calls.
    WhisperDecoder decoder(network_, tokenizer_, options);
    QStringList texts;
    for (const WhisperWindowResult& result : decoder.transcribeWindows(samples, std::move(stop))) {
        if (!result.silent)
            texts.append(result.text);
    }
    return texts;
}

} // namespace zindle
