#include "Views/Pages.h"

#include "Views/HistoryPage.h"
#include "Views/OverviewPage.h"

#include <map>

namespace zindle {

namespace {

template <class Page>
PageFactory withStore()
{
    return [](AppStore& store, WindowState&) { return new Page(store); };
}

const std::map<QString, PageFactory>& pages()
{
    static const std::map<QString, PageFactory> table{
        {QStringLiteral("Overview"), withStore<OverviewPage>()},
        {QStringLiteral("History"),
            [](AppStore& store, WindowState& window) { return new HistoryPage(store, window); }},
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
