// The pages over 10,000 notes: opening the history and one search keystroke there, and opening the insights, on
// the controller of the view tests.

#include "AppStore/NotesLibrary.h"
#include "AppStore/StoreFixture.h"
#include "Views/HistoryPage.h"
#include "Views/InsightsPage.h"
#include "Views/Pages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

using namespace zindle;

class Library final : public zindle::testing::StoreFixture
{
public:
    Library()
    {
        // Comes first, since the history is set through `store` below.
        makeStore();
        std::vector<Transcript> notes;
        for (int i = 0; i < 10000; ++i) {
            Transcript note;
            note.id = QUuid::createUuid();
            // Each note is an hour older than the one before, so the list runs newest first and
            // spans about 416 days.
            note.date = QDateTime::currentDateTimeUtc().addSecs(-3600 * i);
            note.duration = 12;
            note.text = QStringLiteral("Note %1: send the revised budget to the design team before Thursday").arg(i);
            note.raw = note.text;
            notes.push_back(std::move(note));
        }
        store->library().history = std::move(notes);
    }
    // GoogleTest leaves this pure virtual; the empty body lets a benchmark create the fixture as a
    // plain object.
    void TestBody() override {}
    AppStore& appStore() { return *store; }
};

void openHistory(benchmark::State& state)
{
    Library library;
    WindowState window;
    for (auto _ : state) {
        // Built and destroyed inside the loop, so the time covers both; the library and its notes
        // are made once, outside it.
        HistoryPage page(library.appStore().library(), window);
        page.show();
        // Handles the events that showing the page has queued, which would otherwise fall outside
        // the iteration.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(openHistory)->Unit(benchmark::kMillisecond);

void searchKeystroke(benchmark::State& state)
{
    Library library;
    WindowState window;
    HistoryPage page(library.appStore().library(), window);
    page.show();
    for (auto _ : state) {
        // The digit 9 stands in the text of 3,439 of the 10,000 notes (10,000 − 9⁴), so the search
        // has both matches and misses.
        QTest::keyClick(page.searchField(), Qt::Key_9);
        QCoreApplication::processEvents();
        // The reset is not timed. Field and window state are both emptied, so that each keystroke
        // starts from an empty search instead of making "99".
        state.PauseTiming();
        page.searchField()->clear();
        window.search.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);

void openInsights(benchmark::State& state)
{
    Library library;
    WindowState window;
    for (auto _ : state) {
        InsightsPage page(library.appStore(), library.appStore().library(), library.appStore().keys(), window);
        page.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(openInsights)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
