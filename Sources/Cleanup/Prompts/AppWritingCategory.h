#pragma once
// The kind of writing the destination app expects, which steers the cleanup prompt: a chat message, an e-mail, code
// or a terminal command, or general text. Derived from the app's bundle identifier. Any thread; the window-title
// callback is the caller's and runs on the thread that calls detect.

#include "Core/RawValue.h"
#include "Core/WritingStyle.h"

#include <QString>

#include <functional>
#include <optional>

namespace zindle {

enum class AppWritingCategory { personal, work, email, code, other };

template <>
struct RawValues<AppWritingCategory>
{
    static constexpr std::array cases{
        std::pair{AppWritingCategory::personal, u"personal"},
        std::pair{AppWritingCategory::work, u"work"},
        std::pair{AppWritingCategory::email, u"email"},
        std::pair{AppWritingCategory::code, u"code"},
        std::pair{AppWritingCategory::other, u"other"},
    };
};

namespace AppWritingCategories {

// The user's override wins; a browser is e-mail only while its window shows web mail. `windowTitle` is called at
// most once, and only for a browser.
AppWritingCategory detect(QStringView bundleID, std::optional<WritingCategory> override,
    const std::function<std::optional<QString>()>& windowTitle);

} // namespace AppWritingCategories

} // namespace zindle
