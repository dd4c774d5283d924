#pragma once
// Carries out one DeviceAction and returns the short sentence that reports it ("Opened Firefox.", "Volume set to
// 40%."), or throws ZindleError with the sentence to show. Each action maps to one service of the desktop: the
// opener (apps, folders, websites, settings pages), the media players, the sound output, Bluetooth, the clipboard,
// the screen and the file dump. A missing service is a failure sentence, never a success. Main thread.

#include "Commands/Device/CommandTask.h"
#include "Commands/Device/DeviceApplication.h"
#include "Support/Async/Task.h"

#include <functional>

namespace zindle {

class BluetoothPower;
class FileDesktop;
class FileDumpStore;
class MediaPlayers;
class Opener;
class ScreenGrab;
class SoundOutput;

struct DeviceServices
{
    Opener& opener;
    SoundOutput& sound;
    FileDesktop& files;
    MediaPlayers& media;
    BluetoothPower& bluetooth;
    ScreenGrab& screen;
    // The installed apps, read away from the main thread.
    std::function<Task<std::vector<DeviceApplication>>()> installedApplications;
};

// The output volume and mute with their read-back, on the sound output's default output.
namespace SystemVolume {
void set(SoundOutput& sound, int percent);
void mute(SoundOutput& sound, bool muted);
} // namespace SystemVolume

// Switches Bluetooth and reads the state back, within 5 s a step.
Task<void> setBluetoothPower(BluetoothPower& bluetooth, bool on);

// The name the opener knows a settings page by.
QString openerPageName(SettingsPage page);

class DeviceActionExecutor
{
public:
    explicit DeviceActionExecutor(DeviceServices services) : services_(std::move(services)) {}

    // `dump` and `showFiles` may be absent.
    Task<QString> execute(
        DeviceAction action, DeviceCommandContext context, FileDumpStore* dump, std::function<void()> showFiles) const;

private:
    Task<QString> openApplication(QString name) const;

    DeviceServices services_;
};

} // namespace zindle
