// Zindle: hold a key, speak, let go, and clean text appears in whichever app has the focus.

#include "AppDelegate.h"
#include "LinuxDesktop.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include "Kit/AccessibleScrollArea.h"
#include "Kit/AccessibleToggle.h"
#include "Kit/BrandTypography.h"
#include "Linux/DBus/FileManagerReveal.h"
#include "Linux/Wayland/WaylandSession.h"
#include "Linux/Xdg/DesktopEntries.h"
#include "Networks/Chat/ChatThreads.h"
#include "Storage/AppPaths.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"
#include "Verification/DeveloperModes.h"
#include "Verification/LaunchFlags.h"
#include "Verification/VerificationContext.h"
#include "Views/ControlRows.h"

#include <QApplication>

// After Qt's headers, as every header of the X11 folder.
#include "Linux/X11/XInputDeviceGuard.h"

#include <cstdio>

using namespace zindle;

int main(int argc, char** argv)
{
    waitPassivelyBetweenModelCalls(argv);

    // The flags are matched on the arguments as given, before Qt takes out the options it knows.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));

    const std::optional<LaunchFlags::Flag> flag = LaunchFlags::counted(arguments);
    if (flag)
        DeveloperModes::prepareProcess(flag->name);

    const bool wayland = isWaylandSession();
    if (wayland)
        useXwaylandWindows();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zindle"));
    QApplication::setApplicationVersion(QStringLiteral(ZINDLE_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(zindleDesktopId));
    // Closing the window leaves the app running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    XInputDeviceGuard::install();
    BrandTypography::registerFaces();
    installScrollAreaAccessibility();
    installToggleAccessibility();

    // A launch flag runs beside a running Zindle: it is a developer's tool, not a second writer of the notes.
    std::optional<SingleInstance> instance;
    if (!flag) {
        instance.emplace(AppPaths::folderName());
        if (!instance->claim())
            return 0;
        // A run killed while it saved left its unfinished copy beside the file; only the instance writes them.
        removeStaleTemporaryFiles(AppPaths::historyFile());
        removeStaleTemporaryFiles(SettingsFile::standardPath());
    }

    LinuxDesktop services = makeLinuxDesktop(wayland);
    setFileRevealer(revealInFileManager);
    if (!services.desktop) {
        std::fprintf(stderr, "Zindle: %s\n", qPrintable(services.failure));
        return 1;
    }
    AppDelegate delegate(std::move(*services.desktop));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &delegate, &AppDelegate::terminate);
    if (flag) {
        // In place of the normal start: the controller exists, but its hub, shortcut, notes and timers never start.
        VerificationContext context(delegate.store(), delegate.desktop(), delegate.endpoints().modelHub);
        context.describeProgram = [&delegate](WindowState& pages) { delegate.describeProgram(pages); };
        DeveloperModes::start(flag->name, flag->operands, context);
        return QApplication::exec();
    }
    QObject::connect(&*instance, &SingleInstance::showRequested, &delegate, &AppDelegate::showWindow);
    delegate.start();
    return QApplication::exec();
}
