#pragma once
// The self-tests of the on-device models. The pipeline check makes sure the local models are installed (installing
// them when they are not), transcribes a recording, cleans the transcript and two fixed texts, and passes when the
// texts meet a few expectations. The memory check loads both models and proves that the manager lets go of them
// when it stops retaining them, and takes them back when asked. Neither uses the microphone or a cloud service.
// Main thread; the models work on their own threads.

#include "Support/Async/Task.h"

#include <QString>
#include <QUrl>

namespace zindle {

namespace LocalVerification {

// 0 when the report was written and its texts met the expectations, else 1. Never throws.
Task<int> run(QString audioPath, QString outputPath, QUrl modelHub);
// 0 when the report was written and every residency condition held, else 1. Never throws.
Task<int> memory(QString outputPath);

} // namespace LocalVerification

} // namespace zindle
