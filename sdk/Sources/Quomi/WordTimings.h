#pragma once
// Word and the functions that time words: tokens of one window become words in seconds, word ends are pulled in to
// where their sound stops, the words of overlapping windows are joined so that nothing is lost or doubled at a seam,
// and the whole list is made to run forward. Pure functions; any thread.

#include "AudioIO/Resample.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace kvt {

struct Word
{
    Word() = default;
    // A word never ends before it starts.
    Word(QString text, double start, double end) : text(std::move(text)), start(start), end(std::max(start, end)) {}

    QString text;
    double start = 0;
    double end = 0;

    double duration() const { return end - start; }
    bool operator==(const Word&) const = default;
};

using TokenList = std::vector<std::int64_t>;

std::vector<Word> timedWords(const TokenList& tokens, const TokenList& frames, const TokenList& ends,
    const QStringList& vocabulary, double secondsPerFrame, double timeOffset);
std::vector<Word> refineEnds(
    std::vector<Word> words, std::span<const float> samples, double windowStart, double sampleRate, double frame);
std::vector<Word> spliceOverlap(
    const std::vector<Word>& gathered, const std::vector<Word>& next, double boundary, double overlap);
std::vector<Word> clampMonotonic(std::vector<Word> words);

} // namespace kvt
