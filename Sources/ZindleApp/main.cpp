// Zindle: hold a key, speak, let go, and clean text appears in whichever app has the focus.

#include "AppDelegate.h"
#include "LaunchFlags.h"
#include "LinuxDesktop.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include "Kit/BrandTypography.h"
#include "Storage/AppPaths.h"

#include <QApplication>

#include <cstdio>

using namespace zindle;

int main(int argc, char** argv)
{
    // The flags are matched on the arguments as given, before Qt takes out the options it knows.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zindle"));
    QApplication::setDesktopFileName(QStringLiteral("zindle"));
    // Closing the window leaves the app running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    BrandTypography::registerFaces();

    // A launch flag runs beside a running Zindle: it is a developer's tool, not a second writer of the notes.
    if (const std::optional<LaunchFlags::Flag> flag = LaunchFlags::counted(arguments)) {
        std::fprintf(stderr, "Zindle: %s is not part of this build.\n", qPrintable(flag->name));
        return 2;
    }

    SingleInstance instance(AppPaths::development() ? QStringLiteral("Zindle Development") : QStringLiteral("Zindle"));
    if (!instance.claim())
        return 0;

    LinuxDesktop services = makeLinuxDesktop();
    if (!services.desktop) {
        std::fprintf(stderr, "Zindle: %s\n", qPrintable(services.failure));
        return 1;
    }
    AppDelegate delegate(std::move(*services.desktop));
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::showWindow);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &delegate, &AppDelegate::terminate);
    delegate.start();
    return QApplication::exec();
}
