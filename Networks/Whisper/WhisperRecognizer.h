#pragma once
// WhisperRecognizer: a Whisper model loaded from a folder on disk, with its tokenizer read from a folder on disk
// (usually the same one), transcribing English with the decoding options it is given. Nothing is fetched from the
// network. Loading is slow: do it off the main thread; then use it from one thread at a time.

#include "Networks/Whisper/PublishedWhisperNetwork.h"
#include "Networks/Whisper/WhisperDecoder.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zindle {

class WhisperRecognizer
{
public:
    // The entries a model folder must hold, as its publisher ships them.
    static const QStringList& requiredEntries();

    // Fails with "Local tokenizer files are missing." without a tokenizer folder, and with "The speech model could
    // not be loaded." when the model or its tokenizer cannot be read.
    WhisperRecognizer(const QString& modelFolder, const std::optional<QString>& tokenizerFolder, int threads = 0);

    // One text for each 30 s window of 16 kHz mono samples; silent windows give none.
    QStringList transcribe(
        std::span<const float> samples, const WhisperDecodingOptions& options = {}, std::stop_token stop = {});

private:
    WhisperTokenizer tokenizer_;
    PublishedWhisperNetwork network_;
};

} // namespace zindle
