/*
 * Maps a launch flag to the check it names and runs that check as a detached task, so start
 * returns before the check has finished. Most flags go through exitWith, which turns the awaited
 * result into the program's exit status. The workspace preview and the lasting native editor check
 * set no status here and leave the program running. prepareProcess has to run first, because its
 * settings are read while the application object is being made.
 */
#include "Verification/DeveloperModes.h"

#include "Verification/FormattingVerification.h"
#include "Verification/InsertionVerification.h"
#include "Verification/InterfaceVerification.h"
#include "Verification/LocalResearch.h"
#include "Verification/LocalVerification.h"
#include "Verification/VerificationContext.h"
#include "Verification/WorkspacePreview.h"

#include "Insertion/TextInserter.h"
#include "Support/Async/Spawn.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>

namespace zindle {

namespace {

// A relative path counts from the working folder, as a shell user means it.
QString absolute(const QString& path)
{
    return QDir::current().absoluteFilePath(path);
}

// Ends through the event loop, so the clipboard can still be handed to the desktop's clipboard manager.
Task<void> exitWith(Task<int> mode)
{
    // The program keeps running until the mode has returned its status, since exit is called only
    // after this await.
    const int status = co_await std::move(mode);
    QCoreApplication::exit(status);
}

// Awaits the mode without calling exit, so the event loop goes on and the check's window stays
// open after the last step.
Task<void> keepRunning(Task<void> mode)
{
    co_await std::move(mode);
}

// Runs the native check without its motion part and settles a paste still pending before the
// program ends. The status is 0 whatever the report says, so the result has to be read from the
// report.
Task<int> nativeEditorOnce(VerificationContext& context, QString output)
{
    co_await InterfaceVerification::run(context, std::move(output), false);
    context.inserter.finishPendingPaste();
    co_return 0;
}

} // namespace

void DeveloperModes::prepareProcess(const QString& flag)
{
    // The second prefix covers both "--verify-native-editor" and "--verify-native-editor-once".
    if (flag.startsWith(QLatin1String("--verify-hosted-editor")) || flag.startsWith(QLatin1String("--verify-native")))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // The web engine, loaded later from its plug-in, shares its graphics contexts only when told before the start.
    if (flag == u"--verify-hosted-editor")
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void DeveloperModes::start(const QString& flag, const QStringList& operands, VerificationContext& context)
{
    // A missing operand reads as an empty string here, not as an access past the end of the list.
    const auto path = [&](int index) { return absolute(operands.value(index)); };
    // Flags are compared whole, so the order of the branches doesn't matter, and a flag that
    // matches none starts nothing.
    if (flag == u"--preview-workspace")
        WorkspacePreview::start(context, QCoreApplication::arguments());
    else if (flag == u"--verify-native-editor")
        spawn(keepRunning(InterfaceVerification::run(context, path(0), true)));
    else if (flag == u"--verify-hosted-editor")
        spawn(exitWith(InterfaceVerification::runHostedEditor(context, path(0))));
    else if (flag == u"--verify-native-editor-once")
        spawn(exitWith(nativeEditorOnce(context, path(0))));
    else if (flag == u"--research-local")
        spawn(exitWith(LocalResearch::run(path(0), path(1))));
    else if (flag == u"--verify-model-memory")
        spawn(exitWith(LocalVerification::memory(path(0))));
    else if (flag == u"--verify-voice-placements")
        spawn(exitWith(InterfaceVerification::runVoicePlacements(context, path(0))));
    else if (flag == u"--verify-notch")
        spawn(exitWith(InterfaceVerification::runNotch(context, path(0))));
    else if (flag == u"--verify-formatting")
        spawn(exitWith(FormattingVerification::run(path(0))));
    else if (flag == u"--verify-local")
        spawn(exitWith(LocalVerification::run(path(0), path(1), context.modelHub)));
    else if (flag == u"--verify-insertion")
        spawn(exitWith(InsertionVerification::run(context, path(0))));
}

} // namespace zindle
