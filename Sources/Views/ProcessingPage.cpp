/*
 * Builds the processing page once and from then on only updates its widgets in place. The
 * constructor lays out the route cards, the notice, the download card and the cleanup switch, then
 * registers the values whose changes run refresh. That method works out every text, visibility and
 * enabled state it handles afresh from the app, the local models, the projects and the keys, so it
 * can run at any time and in any order of changes. Buttons call the models' state object and leave
 * it to the watched values to bring the result back to the page.
 */
#include "Views/ProcessingPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/Surfaces.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QBoxLayout>
#include <QProgressBar>

namespace zindle {

namespace {

// The phases in which a session is under way, from preparing to cleaning. Any other phase counts
// as idle and leaves the routes, the download and the setup guide open to use.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

// " Approximately 1.37 GB on disk and around 1.5 GB RAM while in use.", in decimal gigabytes as the models page tells
// the download; nothing where the pack's manager is not there to say.
QString packFigures(const WindowState& window)
{
    // Both sizes are needed, as the sentence names both: with one missing the whole sentence is
    // dropped.
    if (!window.localPackDiskBytes || !window.localPackMemoryBytes)
        return {};
    // Begins with a space because it is appended to a finished sentence. Disk gets two decimals
    // and memory one: 1,370,000,000 bytes gives 1.37 and 1,500,000,000 gives 1.5.
    return QStringLiteral(" Approximately %1 GB on disk and around %2 GB RAM while in use.")
        .arg(double(*window.localPackDiskBytes) / 1e9, 0, 'f', 2)
        .arg(double(*window.localPackMemoryBytes) / 1e9, 0, 'f', 1);
}

} // namespace

ProcessingPage::ProcessingPage(AppShared& app, LocalModelsState& localModels, NoteProjects& projects,
    ProviderKeys& keys, WindowState& window, QWidget* parent)
    : QWidget(parent), app_(app), localModels_(localModels), projects_(projects), keys_(keys)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(pageTitle(QStringLiteral("Your voice. Your choice."),
        QStringLiteral("Choose where your speech becomes text, and how much tidying it gets.")));

    // The namespace has to be written out: inside the class, the plain name finds the page's own
    // routeRow() accessor first. The order fixes the indexes in cards_: 0 is local, 1 the cloud, 2
    // automatic. The last two share ProcessingMode::api and differ only in the final flag, so a
    // card can't be told by its mode alone. refresh relies on index 1 being the cloud.
    routes_ = zindle::routeRow(app, keys, localModels,
        {{{ProcessingMode::local, QStringLiteral("laptopcomputer"),
              QStringLiteral("Private and offline. Speech and cleanup run on this computer.")},
            {ProcessingMode::api, QStringLiteral("cloud"),
                QStringLiteral("Online dictation and cleanup. No local download required.")},
            {ProcessingMode::api, QStringLiteral("arrow.triangle.2.circlepath"),
                QStringLiteral("Recommended. Easy dictation stays local. More involved cleanup can use the cloud."),
                true}}},
        cards_);
    column->addWidget(routes_);
    unavailable_ = paragraph(QString(), 12);
    column->addWidget(unavailable_);

    noticeRow_ = new QWidget;
    auto* notice = new QHBoxLayout(noticeRow_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->addWidget(themedSymbol(QStringLiteral("arrow.triangle.2.circlepath"), 13, BrandTheme::ink));
    notice_ = textLabel(QString(), 13);
    notice->addWidget(notice_, 1);
    column->addWidget(noticeRow_);

    auto* models = new QWidget;
    auto* modelColumn = new QVBoxLayout(models);
    modelColumn->setContentsMargins(0, 0, 0, 0);
    modelColumn->setSpacing(16);
    modelColumn->addWidget(textLabel(QStringLiteral("Dictation that stays on this computer"), 15, QFont::DemiBold));
    // The pack's figures are read once, while the page is built; refresh doesn't renew them.
    modelColumn->addWidget(paragraph(
        QStringLiteral("One download installs the recommended speech and cleanup models.") + packFigures(window), 13));
    modelColumn->addWidget(paragraph(QStringLiteral("Your speech is processed on this computer."), 11));
    progress_ = new QProgressBar;
    // A thousand steps, so the bar moves by tenths of a percent. refresh scales the progress to
    // this range, and the two must change together.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    styleProgressBar(progress_);
    modelColumn->addWidget(progress_);
    status_ = paragraph(QString(), 13, QFont::Normal, BrandTheme::ink);
    modelColumn->addWidget(status_);
    download_ = new BrandButton(QStringLiteral("Download local models"), BrandButton::Style::primary);
    connect(download_, &QPushButton::clicked, this, [this] { localModels_.install(); });
    stop_ = new BrandButton(QStringLiteral("Stop"), BrandButton::Style::secondary);
    stop_->setAccessibleName(QStringLiteral("Stop download"));
    connect(stop_, &QPushButton::clicked, this, [this] { localModels_.stop(); });
    auto* installButtons = new QHBoxLayout;
    installButtons->setSpacing(10);
    installButtons->addWidget(download_);
    installButtons->addWidget(stop_);
    installButtons->addStretch();
    modelColumn->addLayout(installButtons);
    column->addWidget(card(models));

    auto* cleanupCard = new QWidget;
    auto* cleanupColumn = new QVBoxLayout(cleanupCard);
    cleanupColumn->setContentsMargins(0, 0, 0, 0);
    cleanupColumn->setSpacing(10);
    cleanup_ = new SwitchRow(QStringLiteral("Natural cleanup"));
    // The switch is tied to its setting here, which is why cleanupEnabled is missing from the
    // watched values and refresh never touches the switch.
    bindChecked(cleanup_->toggle(), app.cleanupEnabled);
    cleanupColumn->addWidget(cleanup_);
    cleanupColumn->addWidget(paragraph(
        QStringLiteral("Remove fillers, follow corrections, and add punctuation while keeping your meaning."), 11));
    column->addWidget(card(cleanupCard));
    setupGuide_ = new BrandButton(QStringLiteral("Run setup guide"), BrandButton::Style::secondary);
    // Holds the window state by reference, so that state must outlive the page. The callback is
    // tested at each click; while it is unset the button does nothing.
    connect(setupGuide_, &QPushButton::clicked, this, [&window] {
        if (window.showOnboarding)
            window.showOnboarding();
    });
    column->addWidget(setupGuide_, 0, Qt::AlignLeft);
    column->addStretch();

    // Whether the network is there and whether the cloud can be chosen are not published: read again on changes.
    watch(
        this, [this] { refresh(); }, app.sessionState().phase, localModels.installing, projects.summarizing,
        localModels.installProgress, localModels.installMessage, localModels.modelsInstalled,
        localModels.cleanupInstalled, app.automaticOfflineFallback, app.mode, app.networkPathOffline,
        app.cloudRetryAfter, keys.keySaved, app.streamingEnabled, app.streamingProvider, keys.openAIKeySaved,
        keys.elevenLabsKeySaved, keys.streamingKeySaved, app.accountSignedIn);
    // Fills in the texts and states that were left empty above. It has to come after every widget
    // exists, since refresh uses them without checking.
    refresh();
}

void ProcessingPage::refresh()
{
    // Blocks all three cards at once while a session, a download or a summary is running. Qt keeps
    // a child's own disabled state apart from its parent's, so the cloud card can stay off after
    // the row comes back on.
    routes_->setEnabled(!active(app_.sessionState().phase) && !localModels_.installing && !projects_.summarizing);
    // Depends on the session alone: the guide can still be opened during a download or a summary.
    setupGuide_->setEnabled(!active(app_.sessionState().phase));
    cards_[1]->setEnabled(app_.cloudAvailable());
    // Passes true because the cloud card on this page is disabled without the cloud, so the line
    // has to account for that too.
    unavailable_->setText(unavailableRoutes(app_, keys_, true));
    unavailable_->setVisible(!unavailable_->text().isEmpty());
    noticeRow_->setVisible(app_.automaticOfflineFallback);
    notice_->setText(app_.networkOffline() ? QStringLiteral("Offline — using local dictation")
                                           : QStringLiteral("Local speech · cloud cleanup when needed"));
    progress_->setVisible(localModels_.installing);
    // Clamped first, so a value out of range can't leave the bar's scale: 0.4567 becomes 457, and
    // 1.2 becomes 1000.
    progress_->setValue(int(std::lround(std::clamp(localModels_.installProgress.get(), 0.0, 1.0) * 1000)));
    // Both flags must hold. With only one of them set, the page keeps showing the install message
    // and still offers the download.
    const bool ready = localModels_.modelsInstalled && localModels_.cleanupInstalled;
    status_->setText(ready ? QStringLiteral("Ready for offline dictation") : localModels_.installMessage.get());
    // Ready is tested before installing, so once both flags are set the label says so even if the
    // installing flag is still up.
    download_->setText(ready                ? QStringLiteral("Models installed")
            : localModels_.installing.get() ? QStringLiteral("Downloading…")
                                            : QStringLiteral("Download local models"));
    download_->setEnabled(!ready && !localModels_.installing && !active(app_.sessionState().phase));
    stop_->setVisible(localModels_.installing);
}

} // namespace zindle
