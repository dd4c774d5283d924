#pragma once
// One device command, as the device grammar or cloud resolution reads it: open an app, a folder, a website or a
// settings page, a media key, the output volume or mute, Bluetooth power, copying the selection, the file dump, or a
// screenshot. Compared by case and payload. The grammar itself is DeviceAction::parse. Any thread.

#include "Commands/Files/UserFolders.h"
#include "Core/RawValue.h"
#include "Core/SettingsPage.h"
#include "Platform/MediaPlayers.h"

#include <QUrl>

#include <variant>

namespace zindle {

template <>
struct RawValues<DeviceMediaAction>
{
    static constexpr std::array cases{
        std::pair{DeviceMediaAction::playPause, u"playPause"},
        std::pair{DeviceMediaAction::next, u"next"},
        std::pair{DeviceMediaAction::previous, u"previous"},
    };
};

struct DeviceAction
{
    struct Application
    {
        QString name; // as spoken, in the transcript's letter case
        bool operator==(const Application&) const = default;
    };
    struct Folder
    {
        UserFolderKind kind;
        bool operator==(const Folder&) const = default;
    };
    struct Website
    {
        QUrl url;
        bool operator==(const Website&) const = default;
    };
    struct Media
    {
        DeviceMediaAction action;
        bool operator==(const Media&) const = default;
    };
    struct Volume
    {
        int percent; // 0...100
        bool operator==(const Volume&) const = default;
    };
    struct Mute
    {
        bool muted;
        bool operator==(const Mute&) const = default;
    };
    struct Bluetooth
    {
        bool on;
        bool operator==(const Bluetooth&) const = default;
    };
    struct Settings
    {
        SettingsPage page;
        bool operator==(const Settings&) const = default;
    };
    struct CopySelection
    {
        bool operator==(const CopySelection&) const = default;
    };
    struct AddFiles
    {
        bool operator==(const AddFiles&) const = default;
    };
    struct ShowFiles
    {
        bool operator==(const ShowFiles&) const = default;
    };
    struct Screenshot
    {
        bool operator==(const Screenshot&) const = default;
    };

    using Value = std::variant<Application, Folder, Website, Media, Volume, Mute, Bluetooth, Settings, CopySelection,
        AddFiles, ShowFiles, Screenshot>;
    Value value;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }
    bool operator==(const DeviceAction&) const = default;

    // The device grammar: an action, or ZindleError with the grammar's hint or the volume sentence.
    static DeviceAction parse(QStringView transcript);
    // Whether the words ask outright to toggle playback ("toggle the music", "play or pause").
    static bool explicitlyRequestsPlaybackToggle(QStringView transcript);
};

} // namespace zindle
