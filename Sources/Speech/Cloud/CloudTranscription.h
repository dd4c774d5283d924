#pragma once
// The recognition of a whole recording in the cloud: one upload to the speech model of the user's OpenRouter key,
// and the text of its answer. The cloud client (`CloudProvider`) holds the key, the speech model and the address;
// the request goes out on its shared session. Main thread, like the client.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Support/Async/Task.h"

#include <QJsonObject>
#include <QString>

#include <span>
#include <vector>

namespace zindle::CloudTranscription {

// The text of a 16 kHz mono recording, trimmed. Own-key route only: a managed provider throws the sentence that the
// cloud speech is disconnected. Failed requests and unreadable answers throw ZindleError sentences. The task holds
// its own copy of the provider.
Task<QString> transcribe(CloudProvider provider, std::vector<float> samples);

// The recording travels as a WAV image in base64.
QJsonObject requestBody(std::span<const float> samples, const QString& model);

} // namespace zindle::CloudTranscription
