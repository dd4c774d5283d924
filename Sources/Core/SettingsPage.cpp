/*
 * Looks a spoken name up in a short alias table, then among the enumeration's own raw names.
 */
#include "Core/SettingsPage.h"

namespace zindle {

std::optional<SettingsPage> settingsPageNamed(QStringView name)
{
    static constexpr std::array spokenNames{
        std::pair{u"volume", SettingsPage::sound},
        std::pair{u"audio", SettingsPage::sound},
        std::pair{u"display", SettingsPage::displays},
        std::pair{u"screen", SettingsPage::displays},
        std::pair{u"brightness", SettingsPage::displays},
        std::pair{u"wi-fi", SettingsPage::wifi},
        std::pair{u"wi fi", SettingsPage::wifi},
        std::pair{u"privacy and security", SettingsPage::privacy},
    };
    for (const auto& [spoken, page] : spokenNames) {
        if (name == QStringView(spoken))
            return page;
    }
    // "volume" has already returned sound, but "sound" is no alias and is found here; a name in
    // neither table gives nullopt.
    return fromRawValue<SettingsPage>(name);
}

} // namespace zindle
