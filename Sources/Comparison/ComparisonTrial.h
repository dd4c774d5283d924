#pragma once
// One blind comparison and one model's result in it, the letters that name the outputs, and the text of the export
// file. Plain values; any thread.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace zindle {

struct ComparisonOutput
{
    QUuid id = QUuid::createUuid();
    QString model; // who wrote it, shown once the trial is revealed
    QString raw; // the recogniser's words before cleanup
    QString text; // what the user reads
    double speechSeconds = 0;
    double cleanupSeconds = 0;
    double loadSeconds = 0; // preparation, reported apart from the others
    std::optional<QString> fallback; // why a cleanup was refused, or why the arm failed
    std::optional<double> firstTranscriptSeconds; // streaming only
    bool earlyCleanupReused = false; // streaming only
    bool failed = false; // streaming only: no final text, the timings mean nothing
    std::optional<std::uint64_t> workingMemoryBytes; // Fast and Smart only
};

struct ComparisonTrial
{
    QUuid id = QUuid::createUuid();
    QDateTime date;
    double seconds = 0; // the recording's length
    std::vector<ComparisonOutput> outputs; // output i is shown under label(i)
    std::optional<QString> choice; // a label, "Tie" or "Neither"
    bool revealed = false;
    bool recognitionOnly = false;
    bool streamingPipeline = false;
};

namespace ComparisonExport {

// "A", "B", "C"... for positions 0, 1, 2...
QString label(std::size_t index);
// One trial as the export writes it: a header line and one block for each output.
QString trialText(const ComparisonTrial& trial);
// Every trial, in the given order, joined by "\n---\n".
QString text(const std::vector<ComparisonTrial>& trials);
// printf's "%.Nf", without the user's locale: a full stop and no grouping.
QString decimals(double value, int places);
// The shortest decimal that reads back as `seconds`, with ".0" for whole numbers.
QString seconds(double seconds);

} // namespace ComparisonExport

} // namespace zindle
