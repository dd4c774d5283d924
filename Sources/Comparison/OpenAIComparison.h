#pragma once
// The streaming pipeline comparison's two arms: one recording replayed at real time to two streaming recognisers
// at once, a cloud cleanup started early at each pause in their running transcripts, and after the simulated
// release each final transcript sanitised, screened for a foreign script, formatted and cleaned, reusing the early
// cleanup when it was made from the same text. Stateless. Main thread; the recognisers' sockets and the cleanup
// requests run on it too, and the arms interleave at their waits.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Comparison/ComparisonTrial.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Task.h"

#include <optional>
#include <vector>

namespace zindle {

// What one streaming comparison was started with.
struct StreamingComparisonSetup
{
    QString key; // the OpenAI key
    std::optional<QString> elevenLabsKey;
    CloudProvider cloud; // the cleanup, with the user's OpenRouter key
    QString prompt; // the cloud cleanup prompt
    bool backtrack = true;
    bool lists = true;
    ServiceEndpoints endpoints;
};

namespace OpenAIComparison {

// Exactly two outputs, the first arm's first; every failure is reported inside its output. Cancelling the caller
// cancels both arms, which close their connections.
Task<std::vector<ComparisonOutput>> run(std::vector<float> samples, StreamingComparisonSetup setup, QString challenger);

// One arm: the model's label, connection and provider, the levelled chunks and the key of its service.
Task<ComparisonOutput> arm(
    QString model, std::vector<std::vector<float>> chunks, QString key, StreamingComparisonSetup setup);

// The output's label for a model id.
QString label(const QString& model);

} // namespace OpenAIComparison

} // namespace zindle
