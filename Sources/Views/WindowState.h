#pragma once
// The window's view state that outlives a page, which each page is made with. Main thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zindle {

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

} // namespace zindle
