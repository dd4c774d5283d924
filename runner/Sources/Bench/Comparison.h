#pragma once
// One run of QuomiCompare: load the model from a folder, transcribe one audio file and write the JSON report
// {"raw", "speechSeconds", "loadSeconds"} atomically, so that the report is absent, the previous one or complete.
// Main thread, with its event loop running.

#include "Support/Async/Task.h"

#include <QStringList>

namespace kvt::Bench {

// The exit status: 0 once the report is written; otherwise the error's description has gone to standard error and
// no report was written.
zindle::Task<int> compare(QStringList arguments);

} // namespace kvt::Bench
