#pragma once
// What the interface self-tests drive, handed over by the program in place of its normal start: the app's one
// controller and the desktop it was built on, an inserter of the controller's kind, the voice levels that the hubs
// the checks create draw from, and the model hub for the checks that install models. Outlives every check. Main
// thread.

#include "Commands/Files/FileDesktop.h"
#include "Feedback/WaveformSignal.h"
#include "Hub/HubServices.h"
#include "Insertion/TextInserter.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class AppShared;
class AppStore;
class FileDumpStore;
class Screens;
struct Desktop;
struct WindowState;

class VerificationContext
{
public:
    VerificationContext(AppStore& store, Desktop& desktop, QUrl modelHub);
    ~VerificationContext();

    AppStore& store;
    // The same controller, as the hub and the views see it.
    AppShared& app;
    Desktop& desktop;
    const QUrl modelHub;
    TextInserter inserter;
    WaveformSignal waveform;
    // Tells the pages of a main window that a mode builds what the program holds beside the controller; unset where
    // there is no program around the mode.
    std::function<void(WindowState&)> describeProgram;

    // The hub's services on these screens; `notched` gives the primary screen a camera housing in its top edge, the
    // only way a Linux screen gets one.
    HubServices hubServices(bool notched);
    // What a hub of a check shows and drives: the controller's.
    HubSubjects hubSubjects() const;
    // The Accessibility permission as the controller reads it: the keyboard tap can work and the accessibility bus,
    // where the desktop has one, is switched on.
    bool accessibilityTrusted() const;
    // The clipboard's plain text; nothing when it holds none.
    std::optional<QString> clipboardText() const;

private:
    std::unique_ptr<Screens> notchedScreens_;
    // The hubs of the checks show a file dump of their own, empty and thrown away at the end, so that no check
    // touches the user's.
    TemporaryFolder fileDumpFolder_{QStringLiteral("zindle-checks-")};
    SettingsFile fileDumpSettings_;
    QtFileDesktop fileDesktop_;
    std::unique_ptr<FileDumpStore> fileDump_;
};

} // namespace zindle
