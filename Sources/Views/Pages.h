#pragma once
// The pages of the window by the key each is registered under (Navigation::pageKey). A page is a widget of its own
// made with the store and the window's view state; the window only holds the one it shows. Main thread.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace zindle {

class AppStore;
class CustomerAccount;
class FileDumpStore;
class ModelComparison;
class ProductAnalytics;
class SettingsFile;
class UpdateStatus;

// The view state that outlives a page: the history search and the requests pages make of the window.
struct WindowState
{
    QString search;
    std::function<void()> confirmClearHistory;
    // The user's settings, for the window's own two flags; absent in views made without them.
    SettingsFile* settings = nullptr;
    // Opens the set-up sheet.
    std::function<void()> showOnboarding;
    // What the local model pack's download still has to fetch, and the pack's size on disk and in memory while in
    // use, as its manager tells them; absent where there is no manager.
    std::function<std::int64_t()> localPackBytesLeft;
    std::optional<std::int64_t> localPackDiskBytes;
    std::optional<std::int64_t> localPackMemoryBytes;
    // The comparison lab, where the program has one.
    ModelComparison* comparison = nullptr;
    // The signed-in account, where the program has one.
    CustomerAccount* account = nullptr;
    // The file dump, where the program has one.
    FileDumpStore* fileDump = nullptr;
    // The program's update status; without it the General page shows why this build cannot update.
    UpdateStatus* updates = nullptr;
    // The program's usage sharing, which the General page's switch starts and stops.
    ProductAnalytics* analytics = nullptr;
};

using PageFactory = std::function<QWidget*(AppStore&, WindowState&)>;

// The page registered under `key`, or nothing.
const PageFactory* pageFactory(const QString& key);

} // namespace zindle
