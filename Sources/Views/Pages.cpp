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

template <class Page>
PageFactory withStore()
{
    return [](AppStore& store, WindowState&) { return new Page(store); };
}

// A page that shows only the notes library.
template <class Page>
PageFactory withLibrary()
{
    return [](AppStore& store, WindowState&) { return new Page(store.library()); };
}

template <class Page>
PageFactory withWindow()
{
    return [](AppStore& store, WindowState& window) { return new Page(store, window); };
}

const std::map<QString, PageFactory>& pages()
{
    static const std::map<QString, PageFactory> table{
        {QStringLiteral("Overview"), withStore<OverviewPage>()},
        {QStringLiteral("History"),
            [](AppStore& store, WindowState& window) { return new HistoryPage(store.library(), window); }},
        {QStringLiteral("General"), withWindow<GeneralPage>()},
        {QStringLiteral("Dictionary"), withStore<DictionaryPage>()},
        {QStringLiteral("Processing"), withWindow<ProcessingPage>()},
        {QStringLiteral("Models"), withWindow<ModelsPage>()},
        {QStringLiteral("Account"), withWindow<AccountPage>()},
        {QStringLiteral("File dump"), withWindow<FileDumpPage>()},
        {QStringLiteral("Insights"), withWindow<InsightsPage>()},
        {QStringLiteral("Styles"), withStore<StylesPage>()},
        {QStringLiteral("Clipboard"), withLibrary<ClipboardPage>()},
        {QStringLiteral("Scratchpad"), withStore<ScratchpadPage>()},
        {QStringLiteral("Projects"), withStore<ProjectsPage>()},
        {QStringLiteral("Transforms"), withStore<TransformsPage>()},
        {QStringLiteral("A/B test"), makeComparisonPage},
    };
    return table;
}

} // namespace

const PageFactory* pageFactory(const QString& key)
{
    const auto found = pages().find(key);
    return found == pages().end() ? nullptr : &found->second;
}

} // namespace zindle
