#include "Verification/WorkspacePreview.h"

#include "AppStore/AppStore.h"
#include "Hub/RecordingPanel.h"
#include "Support/Async/Spawn.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>

namespace zindle {

namespace {

Transcript note(int minutesAgo, QString raw, QString text, QString app, double seconds)
{
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.date = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    transcript.raw = std::move(raw);
    transcript.text = std::move(text);
    transcript.duration = seconds;
    transcript.appName = std::move(app);
    transcript.cleaned = true;
    transcript.processingSeconds = 0.8;
    return transcript;
}

ClipboardEntry copied(int minutesAgo, QString text, QString source)
{
    return ClipboardEntry{QUuid::createUuid(), QDateTime::currentDateTime().addSecs(-60 * minutesAgo), std::move(text),
        std::move(source), std::nullopt};
}

// Fills the controller without notifying its observers: they are what would store the values.
void fillWithSamples(AppStore& store)
{
    const std::vector<Transcript> notes{
        note(3, QStringLiteral("um could you review the design tomorrow"),
            QStringLiteral("Could you review the design tomorrow?"), QStringLiteral("Mail"), 3.2),
        note(18, QStringLiteral("shopping list milk bread and two apples"),
            QStringLiteral("Shopping list:\n• Milk\n• Bread\n• 2 apples"), QStringLiteral("Notes"), 4.1),
        note(65, QStringLiteral("the invoice is still unpaid please chase it on friday"),
            QStringLiteral("The invoice is still unpaid. Please chase it on Friday."), QStringLiteral("Slack"), 5.4),
    };
    store.history.initialize(notes);
    store.recentDictations.initialize(notes);
    store.lastTranscript.initialize(notes.front());
    store.vocabulary.initialize(QStringLiteral("Zindle\nKelvatra\nQuomi"));
    store.clipboardItems.initialize({
        copied(1, QStringLiteral("Could you review the design tomorrow?"), QStringLiteral("Dictation")),
        copied(9, QStringLiteral("https://example.com/design/review"), QStringLiteral("Copied text")),
        copied(40, QStringLiteral("Meet at four in the studio."), QStringLiteral("Notes")),
    });
    store.scratchpad.initialize(
        QStringLiteral("Ideas for the launch:\n• Short demo video\n• Ask early users for quotes"));
    store.modelsInstalled.initialize(true);
    store.microphoneAllowed.initialize(true);
    store.accessibilityAllowed.initialize(true);
}

// What the preview shows, kept for the life of the process.
struct Preview
{
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<RecordingPanel> hub;
};

Task<void> openHub(RecordingPanel& hub, bool clipboard)
{
    co_await Verification::pause(0.25);
    hub.setExpanded(true);
    if (!clipboard)
        co_return;
    co_await Verification::pause(0.25);
    hub.controlHovered(0, true);
}

} // namespace

void WorkspacePreview::start(VerificationContext& context, const QStringList& arguments)
{
    static Preview preview;
    fillWithSamples(context.store);
    preview.window = std::make_unique<MainWindow>(context.store);
    preview.hub = std::make_unique<RecordingPanel>(&context.store, context.hubServices(false), true);
    preview.window->present();
    if (arguments.contains(QStringLiteral("--preview-shelf")))
        spawn(openHub(*preview.hub, arguments.contains(QStringLiteral("--preview-clipboard"))));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { preview = {}; });
}

} // namespace zindle
