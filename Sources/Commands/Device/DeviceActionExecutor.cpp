/*
 * Carries out one device action: execute() tests the action's cases in turn, calls the matching
 * service and returns the reply sentence. When a service refuses or a needed value is absent, a
 * ZindleError carries the sentence instead. Volume, mute and Bluetooth changes are also read back,
 * so their replies report a state that was seen and not merely requested. The services are held as
 * references, so they must outlive any task still running here.
 */
#include "Commands/Device/DeviceActionExecutor.h"

#include "Commands/Device/ScreenGrab.h"
#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Core/ZindleError.h"
#include "Platform/BluetoothPower.h"
#include "Platform/MediaPlayers.h"
#include "Platform/Opener.h"
#include "Platform/SoundOutput.h"
#include "Support/Async/Group.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// Applies to each awaited step, not to the whole command: switching and reading back may together
// take about 10 s.
constexpr auto bluetoothLimit = std::chrono::seconds(5);

// Thrown only by the time limit, so setBluetoothPower can tell its own timeout from a ZindleError
// and turn it into a sentence.
struct BluetoothTimedOut
{};

// timedOut leaves the switch for the last sentence, which setBluetoothPower also uses when its own
// limit runs out, so both kinds of timeout read the same.
QString bluetoothSentence(BluetoothPower::Failure failure)
{
    switch (failure) {
    case BluetoothPower::Failure::noService:
    case BluetoothPower::Failure::noAdapter:
        return u"This computer has no Bluetooth adapter that Zindle can reach. You can still say ‘Open Bluetooth "
               u"settings’."_s;
    case BluetoothPower::Failure::refused:
        return u"Bluetooth couldn’t be changed. Open Bluetooth settings and check the adapter."_s;
    case BluetoothPower::Failure::timedOut:
        break;
    }
    return u"Bluetooth didn’t respond. Open Bluetooth settings and check the adapter."_s;
}

QString mediaReply(DeviceMediaAction action)
{
    switch (action) {
    case DeviceMediaAction::playPause:
        return u"Playback toggled."_s;
    case DeviceMediaAction::next:
        return u"Skipped to the next track."_s;
    case DeviceMediaAction::previous:
        return u"Went back one track."_s;
    }
    return {};
}

// Only `copied` returns a reply. notCopied breaks out to the final throw, so no outcome can end
// without a reply or an error.
QString copyScreenshot(ScreenGrab& screen)
{
    switch (screen.copyPrimaryScreenToClipboard()) {
    case ScreenGrab::Outcome::copied:
        return u"Screenshot copied to clipboard."_s;
    case ScreenGrab::Outcome::noImage:
        throw ZindleError(u"This computer could not capture the screen."_s);
    case ScreenGrab::Outcome::notEncoded:
        throw ZindleError(u"The screenshot could not be encoded."_s);
    case ScreenGrab::Outcome::notCopied:
        break;
    }
    throw ZindleError(u"The screenshot could not be copied to the clipboard."_s);
}

} // namespace

// Checks the range before touching the sound output, so an out-of-range percent changes nothing.
void SystemVolume::set(SoundOutput& sound, int percent)
{
    if (percent < 0 || percent > 100)
        throw ZindleError(u"Choose a volume between 0 and 100 percent."_s);
    // An output without a volume to read counts as no device; asking first gives that sentence
    // instead of the vaguer one for a failed change.
    if (!sound.volume())
        throw ZindleError(u"No audio output device is available."_s);
    // The sound output works in 0 to 1, so 40 percent becomes 0.40.
    const float level = float(percent) / 100.0f;
    if (!sound.setVolume(level))
        throw ZindleError(u"Couldn’t change the output volume."_s);
    // The output may round to its own steps, so a difference of up to 0.02 passes: for 0.40, a
    // reading of 0.41 is accepted and 0.35 throws. A reading that has gone missing throws too.
    const auto readBack = sound.volume();
    if (!readBack || std::abs(*readBack - level) > 0.02f)
        throw ZindleError(u"The output volume did not change. Open Sound settings and check the selected output."_s);
    // Volume 0 leaves mute alone; a failed unmute after a set volume is not the command's failure.
    if (percent > 0)
        sound.setMuted(false);
}

void SystemVolume::mute(SoundOutput& sound, bool muted)
{
    // Tests whether a mute state exists at all, not whether the sound is unmuted; without one
    // there is nothing to change.
    if (!sound.isMuted())
        throw ZindleError(u"No audio output device is available."_s);
    if (!sound.setMuted(muted))
        throw ZindleError(u"Couldn’t change mute on this audio output."_s);
    // An accepted request is not enough: the state is read again and must equal the one asked for.
    if (sound.isMuted() != muted)
        throw ZindleError(u"The mute state did not change. Open Sound settings and check the selected output."_s);
}

// `bluetooth` is a reference used after each suspension, so it must stay alive until the task
// finishes.
Task<void> setBluetoothPower(BluetoothPower& bluetooth, bool on)
{
    const auto limited = [&](auto task) { return withTimeout(bluetoothLimit, std::move(task), BluetoothTimedOut{}); };
    try {
        // setPowered yields a failure or nothing, and nothing means the request went through.
        if (const auto failure = co_await limited(bluetooth.setPowered(on)))
            throw ZindleError(bluetoothSentence(*failure));
        // Reads the power state again, under a fresh limit, because an accepted request does not
        // prove that the adapter switched.
        if (co_await limited(bluetooth.powered()) != on)
            throw ZindleError(u"Bluetooth hasn’t changed yet. Check Bluetooth settings."_s);
    } catch (const BluetoothTimedOut&) {
        // The handler catches the timeout alone; the ZindleErrors thrown inside the try pass
        // through with their own sentences.
        throw ZindleError(bluetoothSentence(BluetoothPower::Failure::timedOut));
    }
}

// These strings are lookup names for the opener, not reply text: execute() words its reply with
// rawValue(page). Some differ from the case name, such as trackpad, which becomes "Touchpad", and
// battery, which becomes "Power".
QString openerPageName(SettingsPage page)
{
    switch (page) {
    case SettingsPage::bluetooth:
        return u"Bluetooth"_s;
    case SettingsPage::sound:
        return u"Sound"_s;
    case SettingsPage::displays:
        return u"Displays"_s;
    case SettingsPage::keyboard:
        return u"Keyboard"_s;
    case SettingsPage::mouse:
        return u"Mouse"_s;
    case SettingsPage::trackpad:
        return u"Touchpad"_s;
    case SettingsPage::wifi:
        return u"Wi-Fi"_s;
    case SettingsPage::accessibility:
        return u"Accessibility"_s;
    case SettingsPage::privacy:
        return u"Privacy"_s;
    case SettingsPage::battery:
        return u"Power"_s;
    case SettingsPage::notifications:
        return u"Notifications"_s;
    }
    return {};
}

// Takes `name` by value because it is still needed after the app list has been awaited.
Task<QString> DeviceActionExecutor::openApplication(QString name) const
{
    const std::vector<DeviceApplication> installed = co_await services_.installedApplications();
    // The command may have been cancelled while the list was read; checking here keeps a cancelled
    // command from opening an app.
    co_await throwIfCancelled();
    // Throws when no app or more than one matches, so the opener is reached with a single choice.
    const DeviceApplication application = DeviceApplication::resolve(name, installed);
    if (!services_.opener.openApplication(application.id))
        throw ZindleError(u"That app couldn’t be opened."_s);
    // The entry's own name when it has one, else its file stem.
    co_return u"Opened %1."_s.arg(application.names.value(1, application.names.value(0)));
}

// The action and context are the coroutine's own copies, so the pointers from as() stay valid
// across each co_await. `dump` is a plain pointer that the caller must keep alive.
Task<QString> DeviceActionExecutor::execute(
    DeviceAction action, DeviceCommandContext context, FileDumpStore* dump, std::function<void()> showFiles) const
{
    using A = DeviceAction;
    // Stops a command that was cancelled before it started, ahead of any effect on the desktop.
    co_await throwIfCancelled();
    if (const auto* application = action.as<A::Application>())
        co_return co_await openApplication(application->name);
    if (const auto* folder = action.as<A::Folder>()) {
        const auto path = userFolder(folder->kind);
        if (!path || !services_.opener.openFolder(*path))
            throw ZindleError(u"That folder couldn’t be opened."_s);
        co_return u"Opened %1."_s.arg(QFileInfo(*path).fileName());
    }
    if (const auto* website = action.as<A::Website>()) {
        if (!services_.opener.openUrl(website->url))
            throw ZindleError(u"That website couldn’t be opened."_s);
        // A URL may have no host, and then the reply falls back to the word "website".
        co_return u"Opened %1."_s.arg(website->url.host().isEmpty() ? u"website"_s : website->url.host());
    }
    if (const auto* media = action.as<A::Media>()) {
        if (!co_await services_.media.send(media->action))
            throw ZindleError(u"No media player accepted the media control."_s);
        co_return mediaReply(media->action);
    }
    if (const auto* volume = action.as<A::Volume>()) {
        SystemVolume::set(services_.sound, volume->percent);
        co_return u"Volume set to %1%."_s.arg(volume->percent);
    }
    if (const auto* mute = action.as<A::Mute>()) {
        SystemVolume::mute(services_.sound, mute->muted);
        co_return mute->muted ? u"Sound muted."_s : u"Sound unmuted."_s;
    }
    if (const auto* bluetooth = action.as<A::Bluetooth>()) {
        // Throws unless the read-back agrees, so the reply below is reached only after the adapter
        // reported the wanted state.
        co_await setBluetoothPower(services_.bluetooth, bluetooth->on);
        co_return bluetooth->on ? u"Bluetooth on."_s : u"Bluetooth off."_s;
    }
    if (const auto* settings = action.as<A::Settings>()) {
        if (!services_.opener.openSettings(openerPageName(settings->page)))
            throw ZindleError(u"Couldn’t open the system settings."_s);
        co_return u"Opened %1 settings."_s.arg(rawValue(settings->page));
    }
    if (action.as<A::CopySelection>()) {
        // An empty selection is treated like a missing one, so the clipboard's present content is
        // not replaced by nothing.
        if (!context.selectedText || context.selectedText->isEmpty())
            throw ZindleError(u"No selected text was available. Highlight text before holding the command shortcut."_s);
        if (!services_.files.setText(*context.selectedText))
            throw ZindleError(u"Couldn’t copy the selection."_s);
        co_return u"Copied selected text."_s;
    }
    if (action.as<A::AddFiles>()) {
        if (!dump)
            throw ZindleError(u"File dump is unavailable."_s);
        // The reply uses the count that add() returns, not the number of URLs passed in: 1 gives
        // "Added 1 file", 0 gives "Added 0 files".
        const int added = dump->add(context.fileURLs, Clock::current().currentDateTime());
        co_return u"Added %1 %2 to file dump."_s.arg(added).arg(added == 1 ? u"file"_s : u"files"_s);
    }
    if (action.as<A::ShowFiles>()) {
        // Calling an empty std::function would throw std::bad_function_call, so its absence is
        // turned into a sentence first.
        if (!showFiles)
            throw ZindleError(u"File dump is unavailable."_s);
        showFiles();
        co_return u"Opened file dump."_s;
    }
    // Screenshot is the one case left and is not tested for. A case newly added to DeviceAction
    // needs its own branch above, or it would end up here and take a screenshot.
    co_return copyScreenshot(services_.screen);
}

} // namespace zindle
