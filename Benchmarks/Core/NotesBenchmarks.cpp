/*
 * Times saving and loading a history of 1,000 and 10,000 notes, and one dictionary replacement on
 * a text of about a hundred words. The notes' words and dates are computed from their indexes, so
 * runs work on the same text and differ only in the random ids. The two history benchmarks each
 * open their store through storeIn, in a temporary folder of their own, and build their notes
 * before the timed loop starts.
 */
#include "Storage/HistoryStore.h"

#include "Core/Personalization.h"
#include "Support/Files/Files.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace zindle;

namespace {

// Seed 3 gives word93, word100, word107 and so on. Neighbouring seeds differ by 31 at every
// position, so a note's raw and cleaned texts never agree word for word. The modulo makes the
// texts repeat after 5,000 seeds: note 5000 reads like note 0.
QString words(int count, int seed)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("word%1").arg((seed * 31 + i * 7) % 5000));
    return list.join(QLatin1Char(' '));
}

NoteLibrary libraryOf(int notes)
{
    NoteLibrary library;
    library.transcripts.reserve(size_t(notes));
    for (int i = 0; i < notes; ++i) {
        library.transcripts.push_back(Transcript{.id = QUuid::createUuid(),
            .date = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 60, QTimeZone::utc()),
            .raw = words(50, i),
            .text = words(50, i + 1),
            .duration = 12.5,
            .mode = ProcessingMode::api,
            .appName = QStringLiteral("Mousepad"),
            .cleaned = true,
            .processingSeconds = 0.8,
            .cleanupRequested = true});
    }
    return library;
}

HistoryStore storeIn(const TemporaryFolder& folder)
{
    // The same key for every store, so a second store on the same folder can read what the first
    // one saved. The lambda keeps its own copy, as it outlives this function.
    const QByteArray key(32, 'k');
    HistoryStore store(
        folder.filePath(QStringLiteral("history.encrypted")), [key](bool) { return key; },
        [](const QByteArray&, bool) {});
    store.load(false);
    return store;
}

void saveNotes(benchmark::State& state)
{
    const TemporaryFolder folder(QStringLiteral("bench-"));
    HistoryStore store = storeIn(folder);
    const NoteLibrary library = libraryOf(int(state.range(0)));
    for (auto _ : state)
        store.save(library);
}

void loadNotes(benchmark::State& state)
{
    const TemporaryFolder folder(QStringLiteral("bench-"));
    // A temporary store writes the file and is gone at the end of this statement; the store timed
    // below is a separate one that starts from the file.
    storeIn(folder).save(libraryOf(int(state.range(0))));
    HistoryStore store = storeIn(folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.load(false));
}

void applyDictionary(benchmark::State& state)
{
    Personalization record;
    for (int i = 0; i < 1000; ++i)
        record.dictionary.push_back(
            {QUuid::createUuid(), QStringLiteral("Word%1").arg(i), QStringLiteral("heard %1 phrase").arg(i), false});
    record.emailSnippet = QStringLiteral("me@example.org");
    // Of the 1,000 entries only number 17 has its phrase in this text, so the time is mostly that
    // of entries that do not match.
    const QString text = words(95, 3) + QStringLiteral(" heard 17 phrase and my email");
    for (auto _ : state)
        benchmark::DoNotOptimize(record.replaceDictionary(text));
}

} // namespace

BENCHMARK(saveNotes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadNotes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(applyDictionary)->Unit(benchmark::kMicrosecond);
