/*
 * Keeps one table from page key to factory and answers lookups in it through pageFactory, the only
 * function here visible outside. A factory gets the store and the window's view state and passes
 * its page just the parts that page takes. Two templates cover pages that need only the store or
 * only its library; the other entries spell out their own arguments. Looking a key up builds no
 * page: that happens when the caller runs the factory, and each run makes a new one.
 */
#include "Views/Pages.h"

#include "AppStore/AppStore.h"
#include "Views/AccountPage.h"
#include "Views/ClipboardPage.h"
#include "Views/ComparisonPage.h"
#include "Views/DictionaryPage.h"
#include "Views/FileDumpPage.h"
#include "Views/GeneralPage.h"
#include "Views/HistoryPage.h"
#include "Views/InsightsPage.h"
#include "Views/ModelsPage.h"
#include "Views/OverviewPage.h"
#include "Views/ProcessingPage.h"
#include "Views/ProjectsPage.h"
#include "Views/ScratchpadPage.h"
#include "Views/StylesPage.h"
#include "Views/TransformsPage.h"

#include <map>

namespace zindle {

namespace {

// A page that shows only the shared values.
template <class Page>
PageFactory shared()
{
    // The window state goes unused, but the parameter has to stay so that the lambda fits
    // PageFactory.
    return [](AppStore& store, WindowState&) { return new Page(store); };
}

// A page that shows only the notes library.
template <class Page>
PageFactory withLibrary()
{
    return [](AppStore& store, WindowState&) { return new Page(store.library()); };
}

const std::map<QString, PageFactory>& pages()
{
    // Built on the first lookup and kept until the program ends. It is const and never refilled,
    // so a pointer to one of its entries stays valid however long a caller holds it.
    static const std::map<QString, PageFactory> table{
        {QStringLiteral("Overview"),
            [](AppStore& store, WindowState&) {
                return new OverviewPage(
                    store, store.session(), store.library(), store.noteProjects(), store.keys(), store.localModels());
            }},
        {QStringLiteral("History"),
            [](AppStore& store, WindowState& window) { return new HistoryPage(store.library(), window); }},
        {QStringLiteral("General"),
            [](AppStore& store, WindowState& window) {
                return new GeneralPage(store, store.library(), store.noteProjects(), store.keys(), window);
            }},
        {QStringLiteral("Dictionary"), shared<DictionaryPage>()},
        {QStringLiteral("Processing"),
            [](AppStore& store, WindowState& window) {
                return new ProcessingPage(store, store.localModels(), store.noteProjects(), store.keys(), window);
            }},
        {QStringLiteral("Models"),
            [](AppStore& store, WindowState& window) {
                return new ModelsPage(store, store.keys(), store.localModels(), store.speedChecks(),
                    store.noteProjects(), store.transforms(), store.library(), store.comparisonEntry(), window);
            }},
        {QStringLiteral("Account"), [](AppStore&, WindowState& window) { return new AccountPage(window); }},
        {QStringLiteral("File dump"), [](AppStore&, WindowState& window) { return new FileDumpPage(window); }},
        {QStringLiteral("Insights"),
            [](AppStore& store, WindowState& window) {
                return new InsightsPage(store, store.library(), store.keys(), window);
            }},
        {QStringLiteral("Styles"), shared<StylesPage>()},
        {QStringLiteral("Clipboard"), withLibrary<ClipboardPage>()},
        {QStringLiteral("Scratchpad"),
            [](AppStore& store, WindowState&) {
                auto* page = new ScratchpadPage(store, store.session(), store.library(), store.transforms());
                // Connected here, so every scratchpad the factory makes gets its own link to the
                // quit signal. With the page as receiver, Qt drops the link when the page is
                // destroyed.
                QObject::connect(&store, &AppStore::quitRequested, page, &ScratchpadPage::saveBeforeQuitting);
                return page;
            }},
        {QStringLiteral("Projects"),
            [](AppStore& store, WindowState&) {
                return new ProjectsPage(
                    store, store.library(), store.noteProjects(), store.keys(), store.localModels());
            }},
        {QStringLiteral("Transforms"),
            [](AppStore& store, WindowState&) {
                return new TransformsPage(store, store.library(), store.transforms());
            }},
        {QStringLiteral("A/B test"),
            [](AppStore& store, WindowState& window) {
                return makeComparisonPage(store, store.library(), store.comparisonEntry(), window);
            }},
    };
    return table;
}

} // namespace

// Keys match exactly, case included: "History" finds its factory, "history" gives nullptr. A
// caller has to test the result before running it.
const PageFactory* pageFactory(const QString& key)
{
    const auto found = pages().find(key);
    return found == pages().end() ? nullptr : &found->second;
}

} // namespace zindle
