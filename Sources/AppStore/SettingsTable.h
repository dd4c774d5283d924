#pragma once
// The settings that the controller keeps, as data: one row per setting with its key in the settings file, how the
// value is stored there, the value it has when nothing usable is stored, and the property it lives in. The
// controller reads every row once, at construction, in the table's order (a default may depend on a row read
// before it), and writes the key back on every assignment of the property, an equal value included. A stored value
// of the wrong type, or one that names no case, reads as the default and stays stored until the setting is next
// assigned. Main thread.

#include <QLatin1StringView>

#include <functional>
#include <span>

namespace zindle {

class AppStore;
class SettingsFile;

struct SettingRow
{
    // How the value is stored.
    enum class Type {
        text,
        boolean, // a JSON Boolean only
        anyTruth, // read the lenient way (SettingsFile::convertedBoolean), written as a Boolean
        number,
        texts,
        caseName, // an enumeration by the name of its case
        record, // a JSON record as data
    };

    QLatin1StringView key;
    Type type;
    // Sets the property to the stored value, or to the default, without telling its observers.
    std::function<void(AppStore&, const SettingsFile&)> read;
    // Writes the property's value under the key.
    std::function<void(AppStore&, SettingsFile&)> write;
    // Calls `write` after every assignment of the property.
    std::function<void(AppStore&, SettingsFile&)> observe;
};

std::span<const SettingRow> settingsTable();

} // namespace zindle
