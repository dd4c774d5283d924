#pragma once
// The pages of the system settings that a voice command can open, by the name a speaker uses ("open sound
// settings"). Opening one is the desktop's business (Platform/Opener); this is only the table of names. Any thread.

#include "Core/RawValue.h"

#include <optional>

namespace zindle {

enum class SettingsPage {
    bluetooth,
    sound,
    displays,
    keyboard,
    mouse,
    trackpad,
    wifi,
    accessibility,
    privacy,
    battery,
    notifications,
};

template <>
struct RawValues<SettingsPage>
{
    static constexpr std::array cases{
        std::pair{SettingsPage::bluetooth, u"bluetooth"},
        std::pair{SettingsPage::sound, u"sound"},
        std::pair{SettingsPage::displays, u"displays"},
        std::pair{SettingsPage::keyboard, u"keyboard"},
        std::pair{SettingsPage::mouse, u"mouse"},
        std::pair{SettingsPage::trackpad, u"trackpad"},
        std::pair{SettingsPage::wifi, u"wifi"},
        std::pair{SettingsPage::accessibility, u"accessibility"},
        std::pair{SettingsPage::privacy, u"privacy"},
        std::pair{SettingsPage::battery, u"battery"},
        std::pair{SettingsPage::notifications, u"notifications"},
    };
};

// The page a spoken name stands for, compared exactly (the caller has lower-cased it): the other names people use
// ("volume", "wi-fi", "privacy and security"...) first, then the raw values.
std::optional<SettingsPage> settingsPageNamed(QStringView name);

} // namespace zindle
