#pragma once
// Turns the publisher's Parakeet TDT folder (model.safetensors, config.json, processor_config.json, tokenizer.json)
// into the speech engine's folder: "mel.openvino/", "encoder.openvino/", "decoder.openvino/", "meta.json",
// "vocab.json" and "embedding.f16", and the record of what was made, "prepared.json": each file's path, size and
// SHA-256, by which a later start tells a damaged engine from a sound one. The entries are written into a temporary
// folder beside the destination, which is renamed into place only when all six are complete, so a failed, cancelled or
// killed preparation never leaves a folder that counts as complete. Blocking and heavy (seconds, about a gigabyte): run
// it on a SerialWorker.

#include <QString>

#include <cstdint>
#include <stop_token>

namespace zindle {

struct EngineGeometry
{
    std::int64_t windowSeconds = 15; // the samples one window covers
    // A dictation is one window, and a decoder call costs about as much per lane whether the lane has a window or
    // not: one lane decodes it at a quarter of the cost of four. Four frames a call take as few calls as eight or
    // sixteen on speech (nearly every call ends at a token within its first frames) and cost less each.
    std::int64_t decodeLanes = 1; // windows one decoder call scores side by side
    std::int64_t decodeWidth = 4; // encoder frames one decoder call scores per lane
};

// Throws Failure (WeightsError, JsonFailure, FileFailure) for a folder it cannot use, and TaskCancelled when `stop`
// is requested; either way the destination is left as it was.
void prepareSpeechEngine(const QString& publisherFolder, const QString& engineFolder, EngineGeometry geometry = {},
    std::stop_token stop = {});

// Whether every file that the record of a prepared engine folder names is there with the size and digest recorded;
// false for a folder without a record. Blocking: hashes every file. Throws TaskCancelled when `stop` is requested.
bool preparedEngineIsIntact(const QString& engineFolder, const std::stop_token& stop = {});

// Removes what preparations that never ended (a killed process) left beside the destination: their temporary and
// set-aside folders. Call it only while no preparation of that destination runs.
void removeUnfinishedPreparations(const QString& engineFolder);

} // namespace zindle
