#include "Verification/WorkspacePreview.h"

#include "AppStore/AppStore.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "Hub/RecordingPanel.h"
#include "Support/Async/Spawn.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"
#include "Views/MainView.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>

namespace zindle {

namespace {

const QStringList sampleTexts{
    QStringLiteral("2 bananas"),
    QStringLiteral("Send the revised draft on Wednesday."),
    QStringLiteral("1. Open the app\n2. Choose a file\n3. Press save"),
};

// One sample note a day older than the one before it.
Transcript sampleNote(const QString& text, const QDateTime& now, int daysAgo)
{
    Transcript note;
    note.id = QUuid::createUuid();
    note.date = now.addSecs(-86'400 * daysAgo);
    note.raw = text;
    note.text = text;
    note.duration = 4.0;
    note.mode = ProcessingMode::local;
    note.appName = QStringLiteral("Preview");
    return note;
}

} // namespace

// Fills the controller without notifying its observers: they are what would store the values, and the user's own
// dictionary, notes and scratchpad must stay as they are, whatever is edited in the preview.
void WorkspacePreview::fill(AppStore& store)
{
    store.keepPreferencesInMemory();
    store.section.initialize(QStringLiteral("Dictionary"));
    store.sessionState().message.initialize(
        QStringLiteral("Design preview \u00b7 Synthetic notes \u00b7 Your real history is untouched."));
    Personalization preferences = store.preferences.get();
    preferences.dictionary = {
        DictionaryEntry{QUuid::createUuid(), QStringLiteral("Zindle"), QStringLiteral("zin dull"), true},
        DictionaryEntry{QUuid::createUuid(), QStringLiteral("by the way"), QStringLiteral("btw"), false},
    };
    store.preferences.initialize(preferences);
    std::vector<Transcript> notes;
    std::vector<ClipboardEntry> copies;
    const QDateTime now = QDateTime::currentDateTime();
    for (int day = 0; day < int(sampleTexts.size()); ++day) {
        const Transcript& note = notes.emplace_back(sampleNote(sampleTexts[day], now, day));
        copies.push_back(ClipboardEntry{note.id, note.date, note.text, QStringLiteral("Dictation preview"), true});
    }
    store.library().history.initialize(notes);
    store.sessionState().recentDictations.initialize(notes);
    store.library().clipboardItems.initialize(copies);
    store.library().scratchpad.initialize(QStringLiteral("Shopping list\n\u2022 Milk\n\u2022 Bread\n\u2022 2 bananas"));
}

namespace {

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
    if (clipboard && hub.preview())
        hub.showClipboardAlone();
}

} // namespace

void WorkspacePreview::start(VerificationContext& context, const QStringList& arguments)
{
    static Preview preview;
    fill(context.store);
    context.store.localModels().refresh();
    const bool shelf = arguments.contains(QStringLiteral("--preview-shelf"));
    preview.window = std::make_unique<MainWindow>(context.store);
    if (context.describeProgram)
        context.describeProgram(preview.window->view()->windowState());
    preview.hub =
        std::make_unique<RecordingPanel>(HubSubjects{context.store, context.store.session(), context.store.library()},
            context.hubServices(false), shelf);
    preview.window->present();
    // The program's own window was built before the samples; whatever brings the window back shows this one.
    context.store.reopenWindow = [] {
        if (preview.window)
            preview.window->present();
    };
    if (shelf)
        spawn(openHub(*preview.hub, arguments.contains(QStringLiteral("--preview-clipboard"))));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { preview = {}; });
}

} // namespace zindle
