#include "Views/ProcessingPage.h"

#include "AppStore/AppStore.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/ProviderKeys.h"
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

bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

// " Approximately 1.37 GB on disk and around 1.5 GB RAM while in use.", in decimal gigabytes as the models page tells
// the download; nothing where the pack's manager is not there to say.
QString packFigures(const WindowState& window)
{
    if (!window.localPackDiskBytes || !window.localPackMemoryBytes)
        return {};
    return QStringLiteral(" Approximately %1 GB on disk and around %2 GB RAM while in use.")
        .arg(double(*window.localPackDiskBytes) / 1e9, 0, 'f', 2)
        .arg(double(*window.localPackMemoryBytes) / 1e9, 0, 'f', 1);
}

} // namespace

ProcessingPage::ProcessingPage(AppStore& store, WindowState& window, QWidget* parent) : QWidget(parent), store_(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(pageTitle(QStringLiteral("Your voice. Your choice."),
        QStringLiteral("Choose where your speech becomes text, and how much tidying it gets.")));

    routes_ = zindle::routeRow(store,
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
    modelColumn->addWidget(paragraph(
        QStringLiteral("One download installs the recommended speech and cleanup models.") + packFigures(window), 13));
    modelColumn->addWidget(paragraph(QStringLiteral("Your speech is processed on this computer."), 11));
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    styleProgressBar(progress_);
    modelColumn->addWidget(progress_);
    status_ = paragraph(QString(), 13, QFont::Normal, BrandTheme::ink);
    modelColumn->addWidget(status_);
    download_ = new BrandButton(QStringLiteral("Download local models"), BrandButton::Style::primary);
    connect(download_, &QPushButton::clicked, this, [this] { store_.localModels().install(); });
    stop_ = new BrandButton(QStringLiteral("Stop"), BrandButton::Style::secondary);
    stop_->setAccessibleName(QStringLiteral("Stop download"));
    connect(stop_, &QPushButton::clicked, this, [this] { store_.localModels().stop(); });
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
    bindChecked(cleanup_->toggle(), store.cleanupEnabled);
    cleanupColumn->addWidget(cleanup_);
    cleanupColumn->addWidget(paragraph(
        QStringLiteral("Remove fillers, follow corrections, and add punctuation while keeping your meaning."), 11));
    column->addWidget(card(cleanupCard));
    setupGuide_ = new BrandButton(QStringLiteral("Run setup guide"), BrandButton::Style::secondary);
    connect(setupGuide_, &QPushButton::clicked, this, [&window] {
        if (window.showOnboarding)
            window.showOnboarding();
    });
    column->addWidget(setupGuide_, 0, Qt::AlignLeft);
    column->addStretch();

    // Whether the network is there and whether the cloud can be chosen are not published: read again on changes.
    watch(
        this, [this] { refresh(); }, store.phase, store.localModels().installing, store.noteProjects().summarizing,
        store.localModels().installProgress, store.localModels().installMessage, store.localModels().modelsInstalled,
        store.localModels().cleanupInstalled, store.automaticOfflineFallback, store.mode, store.networkPathOffline,
        store.cloudRetryAfter, store.keys().keySaved, store.streamingEnabled, store.streamingProvider,
        store.keys().openAIKeySaved, store.keys().elevenLabsKeySaved, store.keys().streamingKeySaved,
        store.accountSignedIn);
    refresh();
}

void ProcessingPage::refresh()
{
    routes_->setEnabled(
        !active(store_.phase) && !store_.localModels().installing && !store_.noteProjects().summarizing);
    setupGuide_->setEnabled(!active(store_.phase));
    cards_[1]->setEnabled(store_.cloudAvailable());
    unavailable_->setText(unavailableRoutes(store_, true));
    unavailable_->setVisible(!unavailable_->text().isEmpty());
    noticeRow_->setVisible(store_.automaticOfflineFallback);
    notice_->setText(store_.networkOffline() ? QStringLiteral("Offline — using local dictation")
                                             : QStringLiteral("Local speech · cloud cleanup when needed"));
    progress_->setVisible(store_.localModels().installing);
    progress_->setValue(int(std::lround(std::clamp(store_.localModels().installProgress.get(), 0.0, 1.0) * 1000)));
    const bool ready = store_.localModels().modelsInstalled && store_.localModels().cleanupInstalled;
    status_->setText(ready ? QStringLiteral("Ready for offline dictation") : store_.localModels().installMessage.get());
    download_->setText(ready                        ? QStringLiteral("Models installed")
            : store_.localModels().installing.get() ? QStringLiteral("Downloading…")
                                                    : QStringLiteral("Download local models"));
    download_->setEnabled(!ready && !store_.localModels().installing && !active(store_.phase));
    stop_->setVisible(store_.localModels().installing);
}

} // namespace zindle
