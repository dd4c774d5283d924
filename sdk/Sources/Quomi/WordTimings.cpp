/*
 * Builds timed words from decoded tokens and repairs them where windows meet. timedWords groups
 * token pieces into words with times in seconds, refineEnds pulls their ends back to the last loud
 * audio, spliceOverlap merges the words of two neighbouring windows, and clampMonotonic puts the
 * times in order. The functions keep no state between calls, but splicing relies on both lists
 * being in order of start time.
 */
#include "Quomi/WordTimings.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Energies are summed in 32-bit floats in sample order, as the model's own tools sum them.
#pragma clang fp contract(off)

namespace kvt {

namespace {

// A piece that begins with this character opens a new word; timedWords removes it from the text.
const QChar wordMarker(0x2581);

bool isSpecial(const QString& piece)
{
    return piece.startsWith(u'<') && piece.endsWith(u'>');
}

// The comparison form of a word: case-folded, letters, marks, digits and the apostrophe only.
QString fold(const QString& text)
{
    // "Don't," becomes "don't". Text made of punctuation alone becomes empty, so two such words
    // compare equal.
    QString folded;
    for (char32_t c : text.toCaseFolded().toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // The range tests rely on the order of QChar::Category, where the marks run straight into
        // the numbers.
        const bool alphanumeric = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other) ||
            (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (alphanumeric || c == U'\'')
            folded.append(QString::fromUcs4(&c, 1));
    }
    return folded;
}

bool startsWithLowercase(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char32_t first = text.toUcs4().front();
    return QChar::category(first) == QChar::Letter_Lowercase;
}

// Drops a repeated word across the seam and a false sentence end before a word that goes on in lower case.
std::vector<Word> repairJoin(std::vector<Word> left, const std::vector<Word>& right)
{
    if (left.empty() || right.empty()) {
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
    auto first = right.begin();
    const Word& last = left.back();
    // Equal spelling alone is not enough, since a speaker may repeat a word. After "had" at
    // 4.0–4.3, a "had" at 4.5 stays and one at 4.2 is dropped; "had." followed by "had" loses the
    // second at any time.
    if (fold(last.text) == fold(first->text) && (last.text != first->text || first->start < last.end))
        ++first;
    // This looks at the first word that remains after the drop: "home." before "and" becomes
    // "home".
    if (first != right.end() && startsWithLowercase(first->text)) {
        const QString& text = left.back().text;
        if (text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?'))
            left.back() = Word(text.chopped(1), left.back().start, left.back().end);
    }
    left.insert(left.end(), first, right.end());
    return left;
}

float frameEnergy(std::span<const float> samples, std::size_t offset, std::size_t step)
{
    const std::size_t end = std::min(offset + step, samples.size());
    if (offset >= end)
        return 0;
    float sum = 0;
    for (std::size_t i = offset; i < end; ++i)
        sum += samples[i] * samples[i];
    // The mean is over the samples actually read, so a short step at the end of the audio compares
    // fairly with full ones.
    return sum / float(end - offset);
}

std::vector<Word> cutAtBoundary(const std::vector<Word>& gathered, const std::vector<Word>& next, double boundary)
{
    // Each word belongs to the side where it starts, and a start exactly on the boundary goes to
    // `next`. With the boundary at 30, copies of one word at 29.9–30.3 and 30.1 both pass, and
    // repairJoin then drops the second because it starts before the first ends.
    std::vector<Word> left;
    std::vector<Word> right;
    for (const Word& word : gathered)
        if (word.start < boundary)
            left.push_back(word);
    for (const Word& word : next)
        if (word.start >= boundary)
            right.push_back(word);
    return repairJoin(std::move(left), right);
}

} // namespace

std::vector<Word> timedWords(const TokenList& tokens, const TokenList& frames, const TokenList& ends,
    const QStringList& vocabulary, double secondsPerFrame, double timeOffset)
{
    std::vector<Word> words;
    QString text;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    // With 0.08 s per frame and an offset of 5, frames 10 to 14 give 5.8–6.12. The maximum keeps
    // an end from falling before its start.
    const auto finish = [&] {
        const double start = double(startFrame) * secondsPerFrame + timeOffset;
        words.emplace_back(text, start, std::max(start, double(endFrame) * secondsPerFrame + timeOffset));
        text.clear();
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::int64_t token = tokens[i];
        // Skipped tokens add no text and do not extend the word's end.
        if (token < 0 || token >= vocabulary.size())
            continue;
        const QString& piece = vocabulary[qsizetype(token)];
        if (isSpecial(piece))
            continue;
        // The pieces "▁he", "llo", "▁you" give "hello" and "you".
        if (piece.startsWith(wordMarker) && !text.isEmpty())
            finish();
        // A piece that is only the marker leaves the text empty, so the next piece with text sets
        // the start again.
        if (text.isEmpty())
            startFrame = i < frames.size() ? frames[i] : 0;
        // endFrame is not reset between words, so it never goes backwards.
        if (i < ends.size())
            endFrame = std::max(endFrame, ends[i]);
        text += QString(piece).remove(wordMarker);
    }
    if (!text.isEmpty())
        finish();
    return words;
}

std::vector<Word> refineEnds(
    std::vector<Word> words, std::span<const float> samples, double windowStart, double sampleRate, double frame)
{
    if (words.empty() || samples.empty())
        return words;
    // At least one sample, or the loops below would not advance. A rate of 16000 and a frame of
    // 0.08 give 1280.
    const auto step = std::size_t(std::max<std::int64_t>(1, std::int64_t(sampleRate * frame)));
    const auto count = std::int64_t(samples.size());
    for (Word& word : words) {
        const auto first = std::int64_t((word.start - windowStart) * sampleRate);
        const auto last = std::int64_t((word.end - windowStart) * sampleRate);
        // A word without length, or one that reaches outside these samples, keeps its end.
        if (first < 0 || first >= last || last > count)
            continue;
        float peak = 0;
        for (std::int64_t offset = first; offset < last; offset += std::int64_t(step))
            peak = std::max(peak, frameEnergy(samples, std::size_t(offset), step));
        // In pure silence the threshold would be 0 and every step would count as loud.
        if (!(peak > 0))
            continue;
        std::int64_t lastLoud = first;
        // Step energies of 1.0, 0.4, 0.06 and 0.01 make the third step the last loud one. With
        // steps of 0.08 s, a word at 2.0–2.32 then ends at 2.24.
        for (std::int64_t offset = first; offset < last; offset += std::int64_t(step))
            if (frameEnergy(samples, std::size_t(offset), step) >= 0.05f * peak)
                lastLoud = offset;
        const double newEnd = double(lastLoud + std::int64_t(step)) / sampleRate + windowStart;
        // The last step can reach past the word, so the old end is the upper limit: an end only
        // moves earlier.
        word.end = std::max(word.start, std::min(word.end, newEnd));
    }
    return words;
}

std::vector<Word> spliceOverlap(
    const std::vector<Word>& gathered, const std::vector<Word>& next, double boundary, double overlap)
{
    if (gathered.empty() || next.empty()) {
        std::vector<Word> joined = gathered;
        joined.insert(joined.end(), next.begin(), next.end());
        return joined;
    }
    // Both lists hold indices of words near the boundary. With a boundary of 30 and an overlap of
    // 2, the tail starts at 28 or later and the head before 32.
    std::vector<std::size_t> tail;
    std::vector<std::size_t> head;
    for (std::size_t i = 0; i < gathered.size(); ++i)
        if (gathered[i].start >= boundary - overlap)
            tail.push_back(i);
    for (std::size_t j = 0; j < next.size(); ++j)
        if (next[j].start < boundary + overlap)
            head.push_back(j);
    if (tail.empty() || head.empty())
        return cutAtBoundary(gathered, next, boundary);

    // Finds the longest run of words that agree in folded text and start within 1 s of each other.
    // Of equally long runs, the one whose first words start closest together wins. One matching
    // word is too weak an anchor, so a run needs two.
    std::size_t bestLength = 0;
    double bestDifference = std::numeric_limits<double>::max();
    std::size_t bestTail = 0;
    std::size_t bestHead = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        for (std::size_t j = 0; j < head.size(); ++j) {
            std::size_t run = 0;
            while (i + run < tail.size() && j + run < head.size()) {
                const Word& a = gathered[tail[i + run]];
                const Word& b = next[head[j + run]];
                if (std::abs(a.start - b.start) > 1.0 || fold(a.text) != fold(b.text))
                    break;
                ++run;
            }
            if (run < 2)
                continue;
            const double difference = std::abs(gathered[tail[i]].start - next[head[j]].start);
            if (run > bestLength || (run == bestLength && difference < bestDifference)) {
                bestLength = run;
                bestDifference = difference;
                bestTail = i;
                bestHead = j;
            }
        }
    }
    if (bestLength < 2)
        return cutAtBoundary(gathered, next, boundary);
    // The run is kept from `gathered`; what follows it there and what precedes it in `next` is
    // dropped. "a b c x" and "y b c d", matched on "b c", give "a b c d".
    std::vector<Word> left(gathered.begin(), gathered.begin() + std::ptrdiff_t(tail[bestTail]));
    for (std::size_t k = 0; k < bestLength; ++k)
        left.push_back(gathered[tail[bestTail + k]]);
    const std::vector<Word> right(next.begin() + std::ptrdiff_t(head[bestHead] + bestLength), next.end());
    return repairJoin(std::move(left), right);
}

std::vector<Word> clampMonotonic(std::vector<Word> words)
{
    // The lowest double lets the first word keep its start.
    double cursor = -std::numeric_limits<double>::max();
    for (Word& word : words) {
        if (word.start < cursor) {
            word.start = cursor;
            word.end = std::max(word.end, cursor);
        }
        cursor = word.start;
    }
    // The first pass has put the starts in order, so cutting an end at the next start cannot move
    // it before its own. Words at 1.0–1.6 and 1.4–2.0 become 1.0–1.4 and 1.4–2.0.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i + 1].start < words[i].end)
            words[i].end = std::max(words[i].start, words[i + 1].start);
    return words;
}

} // namespace kvt
