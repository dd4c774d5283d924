/*
 * Lays out the page where speech and cleanup models are chosen: the route cards, the local models,
 * the OpenRouter key, the streaming providers, the latest timings and the cleanup switch. The
 * constructor builds all the cards once, and refresh() then decides from the current state which
 * are shown, which are enabled and what they say. Fields and switches are bound to the store's
 * values, buttons call the store's actions, and a change in a watched value leads back to
 * refresh(). The timings have a refresh of their own, because their rows are rebuilt rather than
 * updated.
 */
#include "Views/ModelsPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/ComparisonEntry.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "AppStore/SpeedChecks.h"
#include "AppStore/Transforms.h"
#include "Comparison/ModelComparison.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Storage/AppPaths.h"
#include "Storage/SettingsFile.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QProgressBar>

namespace zindle {

namespace {

// The setting whose stored value, when not empty, replaces the built-in address of the OpenRouter
// key page.
constexpr QLatin1StringView openRouterLinkSetting("link.openrouterKeys");
// The caption about Whisper is shown only while the speech model field holds exactly this name.
const QString whisperTurbo = QStringLiteral("openai/whisper-large-v3-turbo");
// In the order of the segments in the transcription model picker: the position in this list is the
// segment's index, so the two must be changed together.
const QStringList transcriptionModels{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-live-transcribe")};

// The phases in which a dictation is under way; refresh() disables the routes, the downloads and
// the key cards during them.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

// The row of the streaming table that the stored provider names, as a position in the picker.
int providerIndex(const QString& provider)
{
    // The distance from the table's first row, so the third provider gives 2. This holds only
    // while findStreamingProvider returns a reference into the table itself and not to a copy.
    return int(&findStreamingProvider(provider) - streamingProviders().data());
}

// A symbol beside a line of text, as one label.
QWidget* symbolLabel(const QString& symbol, QLabel* text, BrandColor colour, double size)
{
    // The holder has no parent yet; the layout it is added to gives it one.
    auto* holder = new QWidget;
    QHBoxLayout* row = rowOf(holder, 6);
    row->addWidget(themedSymbol(symbol, size, colour));
    row->addWidget(text, 1);
    return holder;
}

// The address behind a link: the stored setting if there is one, else the fallback. A window
// without settings, a missing entry and an empty one all lead to the fallback.
QString linkFor(const WindowState& window, QLatin1StringView setting, const QString& fallback)
{
    if (window.settings)
        if (const std::optional<QString> stored = window.settings->string(setting); stored && !stored->isEmpty())
            return *stored;
    return fallback;
}

// The key's field and its save button beside it.
QHBoxLayout* keyRowOf(const ModelsPage::ProviderKeyControls& key)
{
    // The layout comes back without a parent, so the caller has to add it to another layout, which
    // then takes it over.
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(10);
    keyRow->addWidget(key.field, 1);
    keyRow->addWidget(key.save);
    return keyRow;
}

// The draft that the key's field edits, and the keys' actions behind its save, remove and unlock buttons.
void joinKeyControls(
    const ModelsPage::ProviderKeyControls& key, const StreamingProvider& provider, ProviderKeys& keys, QObject* context)
{
    bindText(key.field, keys.streamingKey(provider).draft);
    // The handlers keep references to the keys and to the provider's row, so both must outlive the
    // buttons. The callers pass rows of the shared provider table, not local copies. The context
    // object ends the connections when it goes.
    const auto join = [&keys, &provider, context](
                          QPushButton* button, void (ProviderKeys::*action)(const StreamingProvider&)) {
        QObject::connect(
            button, &QPushButton::clicked, context, [&keys, &provider, action] { (keys.*action)(provider); });
    };
    join(key.save, &ProviderKeys::saveKeyOf);
    join(key.remove, &ProviderKeys::removeKeyOf);
    join(key.unlock, &ProviderKeys::unlockKeyOf);
}

// Each provider's key block is shown while its provider is chosen, with the key's state.
void showProviderKeys(
    const std::vector<ModelsPage::ProviderKeyControls>& controls, const AppShared& app, ProviderKeys& keys)
{
    // The controls and the provider table share their positions, so one index names the block, its
    // provider and the picker's segment.
    const int selected = providerIndex(app.streamingProvider);
    for (int index = 0; index < int(controls.size()); ++index) {
        const ModelsPage::ProviderKeyControls& key = controls[index];
        const StreamingProvider& provider = streamingProviders()[index];
        const ProviderKeys::StreamingKey state = keys.streamingKey(provider);
        key.block->setVisible(index == selected);
        // The placeholder doubles as the accessible name, so a saved key is announced as one to
        // replace rather than one to enter.
        const QString title = state.saved ? provider.page.replaceField : provider.page.field;
        key.field->setPlaceholderText(title);
        key.field->setAccessibleName(title);
        // An empty draft cannot be saved, so saving never stands in for removing a key.
        key.save->setEnabled(!state.draft->isEmpty());
        key.savedLabel->setVisible(state.saved);
        key.remove->setVisible(state.saved);
        // Only a key that the keyring holds but would not hand over without asking can be unlocked, unless the
        // provider's button also looks again; that one says which it does.
        key.unlock->setVisible(!state.saved && (provider.page.unlockLooksAgain || state.locked));
        // For these providers the button is there whenever no key is saved, and its title tells
        // the two cases apart: a locked key gives "Unlock saved key", otherwise it reads "Check
        // saved key". For the others the title from makeProviderBlock stays, as their button
        // appears only for a locked key.
        if (provider.page.unlockLooksAgain) {
            const QString unlockTitle =
                state.locked ? QStringLiteral("Unlock saved key") : QStringLiteral("Check saved key");
            key.unlock->setText(unlockTitle);
            key.unlock->setAccessibleName(unlockTitle);
        }
    }
}

} // namespace

// Builds the page from top to bottom and joins it to the state. The watches and the first
// refresh() come last, because refresh() uses the widgets of all the cards without checking that
// they exist. The services are kept by reference and must outlive the page.
ModelsPage::ModelsPage(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels, SpeedChecks& speedChecks,
    NoteProjects& projects, Transforms& transforms, NotesLibrary& library, ComparisonEntry& comparisonEntry,
    WindowState& window, QWidget* parent)
    : QWidget(parent),
      app_(app),
      keys_(keys),
      localModels_(localModels),
      speedChecks_(speedChecks),
      projects_(projects),
      transforms_(transforms),
      library_(library),
      comparisonEntry_(comparisonEntry),
      window_(window)
{
    // The lab is made on first use: the streaming comparison is offered here.
    comparison_ = window.comparison ? window.comparison : comparisonEntry.comparison();
    QVBoxLayout* column = columnOf(this, 22);
    column->addWidget(pageTitle(
        QStringLiteral("Your voice. Your choice."), QStringLiteral("Choose where your speech becomes text.")));
    column->addWidget(makeRouteRow());

    autoRouteText_ = textLabel(QString(), 12, QFont::Normal, BrandTheme::muted);
    autoRouteText_->setWordWrap(true);
    // The text label is kept apart from its row: refresh() changes the wording through one and
    // shows or hides symbol and text together through the other.
    autoRouteRow_ = symbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), autoRouteText_, BrandTheme::muted, 12);
    column->addWidget(autoRouteRow_);
    autoRouteNotice_ = paragraph(QString(), 12);
    column->addWidget(autoRouteNotice_);

    column->addWidget(localCard_ = makeLocalCard());
    localNote_ = paragraph(QStringLiteral("Models download directly from Hugging Face. Local dictation and project "
                                          "summaries run on your computer; there is no cloud fallback."),
        12);
    column->addWidget(localNote_);
    column->addWidget(cloudCard_ = makeCloudCard());
    column->addWidget(streamingCard_ = makeStreamingCard());

    latencyBlock_ = new QWidget;
    QVBoxLayout* latency = columnOf(latencyBlock_, 6);
    latency_ = textLabel(QString(), 11, QFont::Normal, BrandTheme::muted);
    latency_->setFont(BrandTypography::font(11, QFont::Normal, BrandTypography::Design::monospaced));
    latency_->setWordWrap(true);
    latency_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    latency->addWidget(latency_);
    latency->addWidget(paragraph(QStringLiteral("Completion includes delivery confirmation; visible text may arrive "
                                                "earlier. Timings contain no transcript content."),
        11));
    // The whole block is hidden while there is no measurement, so the explanation under the
    // figures does not stand alone.
    bind(app.sessionState().lastLatency, latency_, [this](const QString& line) {
        latency_->setText(line);
        latencyBlock_->setVisible(!line.isEmpty());
    });
    column->addWidget(latencyBlock_);

    auto* rows = new QWidget;
    // This gives the widget the layout that refreshTimings() later empties and fills again;
    // without it there would be nothing to take rows from.
    columnOf(rows, 0);
    timings_ = new DisclosureGroup(QStringLiteral("Recent dictation timings"), rows);
    column->addWidget(timings_);
    watch(this, [this] { refreshTimings(); }, app.sessionState().recentLatencies);
    refreshTimings();

    // This button stands outside the cloud card, so it stays usable when that card is disabled,
    // for instance during a project summary.
    unlockKey_ = new BrandButton(QStringLiteral("Unlock saved API key"), BrandButton::Style::secondary);
    connect(unlockKey_, &QPushButton::clicked, this, [this] { keys_.unlockAPIKey(); });
    column->addWidget(unlockKey_, 0, Qt::AlignLeft);
    column->addWidget(makeCleanupCard());
    column->addStretch();

    // The network's state and whether the automatic route can be offered are not published: read them again on
    // every change that may move them.
    watch(
        this, [this] { refresh(); }, app.sessionState().phase, app.mode, app.automaticOfflineFallback,
        projects.summarizing, localModels.installing, transforms.transformBusy, library.insertionBusy,
        speedChecks.checkingStreaming, keys.credentialsBusy, keys.keySaved, keys.apiKeyLocked,
        localModels.modelsInstalled, localModels.cleanupInstalled, localModels.localSpeechName,
        localModels.installProgress, localModels.compactModelsInstalled, app.networkPathOffline, app.cloudRetryAfter,
        app.streamingEnabled, app.streamingProvider, app.speechModel, keys.apiKeyDraft);
    // Each provider's key has values of its own, which the list above does not cover. Typing into
    // a key field therefore also reaches refresh(), which enables its save button once the draft
    // is not empty.
    for (const StreamingProvider& provider : streamingProviders()) {
        const ProviderKeys::StreamingKey key = keys.streamingKey(provider);
        watch(this, [this] { refresh(); }, key.saved, key.locked, key.draft);
    }
    // The comparison may be absent. When present, its two states are followed so that the compare
    // button is enabled again once a run ends.
    if (comparison_)
        watch(this, [this] { refresh(); }, comparison_->recording, comparison_->processing);
    refresh();
}

// Makes the three route cards. The first and the last both use the api mode; the flag at the end
// of the first marks the automatic route and is what tells them apart.
QWidget* ModelsPage::makeRouteRow()
{
    routes_ = zindle::routeRow(app_, keys_, localModels_,
        {{{ProcessingMode::api, QStringLiteral("arrow.triangle.2.circlepath"),
              QStringLiteral("Local speech first. Easy dictation stays local, even when longer. Cloud helps with "
                             "harder cleanup."),
              true},
            {ProcessingMode::local, QStringLiteral("desktopcomputer"),
                QStringLiteral("Private by design. Works offline after a one-time model download.")},
            {ProcessingMode::api, QStringLiteral("cloud"),
                QStringLiteral("Use your OpenRouter account. Your provider bills you for usage.")}}},
        routeCards_);
    return routes_;
}

// Makes the card for the on-device models: what is installed, the download with its progress, the
// model folder and the import. Texts that depend on the state are left empty here and filled by
// refresh().
QWidget* ModelsPage::makeLocalCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 20);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(textLabel(QStringLiteral("Made to stay on your computer"), 18, QFont::DemiBold));
    packLine_ = paragraph(QString(), 12);
    titles->addWidget(packLine_);
    header->addLayout(titles, 1);
    header->addWidget(themedSymbol(QStringLiteral("lock.shield"), 28, BrandTheme::ink2), 0, Qt::AlignTop);
    column->addLayout(header);

    QWidget* speech = modelRow(
        localModels_.modelsInstalled, QStringLiteral("Speech recognition"), QString(), QStringLiteral("waveform"));
    // The row is built without a model name and its label is looked up by object name. modelRow
    // must keep naming the label this way, since refresh() writes to it without a null check.
    speechName_ = speech->findChild<QLabel*>(QStringLiteral("modelName"));
    column->addWidget(speech);
    column->addWidget(modelRow(localModels_.cleanupInstalled, QStringLiteral("Natural cleanup"),
        QStringLiteral("Qwen2.5 1.5B Instruct · 4-bit"), QStringLiteral("sparkles")));
    column->addWidget(textLabel(QStringLiteral("Speech recognition by Kelvatra Labs"), 12));
    column->addWidget(paragraph(QStringLiteral("Quomi runs on-device."), 12));
    column->addWidget(paragraph(QStringLiteral("Silero detects speech before transcription. Noise-only recordings are "
                                               "discarded; speech keeps its full beginning and ending."),
        12));

    progress_ = new QProgressBar;
    // Thousandths of the download, because the progress bar takes whole numbers and the progress
    // arrives as a fraction from 0 to 1.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    styleProgressBar(progress_);
    column->addWidget(progress_);
    installStatus_ = paragraph(QString(), 12);
    // The message is bound directly, so refresh() leaves this label alone.
    bindText(installStatus_, localModels_.installMessage);
    column->addWidget(installStatus_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(18);
    openFolder_ = plainButton(QStringLiteral("Open model folder"), false, 13);
    // The folder may not exist before the first download, so it is created before the file manager
    // is asked to open it.
    connect(openFolder_, &QPushButton::clicked, this, [] {
        const QString folder = AppPaths::modelsFolder();
        try {
            AppPaths::createMissingFolders(folder);
        } catch (const std::exception&) {
            // Opening is asked for all the same: the file manager then says what is missing.
        }
        openExternally(QUrl::fromLocalFile(folder));
    });
    download_ = new BrandButton(QString(), BrandButton::Style::primary);
    download_->setControlSize(ControlSize::large);
    connect(download_, &QPushButton::clicked, this, [this] { localModels_.install(); });
    buttons->addWidget(download_);
    stop_ = new BrandButton(QStringLiteral("Stop"), BrandButton::Style::secondary);
    // Read aloud by itself, "Stop" would not say what it stops.
    stop_->setAccessibleName(QStringLiteral("Stop download"));
    stop_->setControlSize(ControlSize::large);
    connect(stop_, &QPushButton::clicked, this, [this] { localModels_.stop(); });
    buttons->addWidget(stop_);
    buttons->addWidget(openFolder_);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addWidget(hairlineDivider());

    auto* import = new QHBoxLayout;
    auto* importTexts = new QVBoxLayout;
    importTexts->setSpacing(4);
    importTexts->addWidget(textLabel(QStringLiteral("Already downloaded a model?"), 13, QFont::Medium));
    importTexts->addWidget(paragraph(QStringLiteral("A WhisperRunner model folder, as its publisher ships it, can be "
                                                    "imported together with its tokenizer files."),
        11));
    import->addLayout(importTexts, 1);
    import_ = new BrandButton(QStringLiteral("Import model…"), BrandButton::Style::secondary);
    connect(import_, &QPushButton::clicked, this, [this] { app_.importSpeechModel(); });
    import->addWidget(import_, 0, Qt::AlignVCenter);
    column->addLayout(import);
    return card(inner);
}

// Makes the card for the OpenRouter key and the two cloud models. The key field edits a draft;
// nothing is stored as a key until the save button hands it to ProviderKeys.
QWidget* ModelsPage::makeCloudCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 17);

    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("Connect OpenRouter"), 18, QFont::DemiBold));
    header->addStretch();
    keyStatusText_ = textLabel(QString(), 12);
    keyStatus_ = new QWidget;
    QHBoxLayout* status = rowOf(keyStatus_, 6);
    // refresh() finds this symbol again by its type and swaps picture and colour, so the status
    // row should hold just one SymbolView.
    status->addWidget(themedSymbol(QStringLiteral("lock.fill"), 12, BrandTheme::ink2));
    status->addWidget(keyStatusText_);
    header->addWidget(keyStatus_);
    column->addLayout(header);

    cloudDescription_ = paragraph(QString(), 13);
    column->addWidget(cloudDescription_);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(10);
    apiKeyField_ = secretField(QStringLiteral("Paste your API key"));
    bindText(apiKeyField_, keys_.apiKeyDraft);
    keyRow->addWidget(apiKeyField_, 1);
    saveKey_ = new BrandButton(QStringLiteral("Save key"), BrandButton::Style::primary);
    connect(saveKey_, &QPushButton::clicked, this, [this] { keys_.saveKey(); });
    keyRow->addWidget(saveKey_);
    column->addLayout(keyRow);

    auto* linkRow = new QHBoxLayout;
    QPushButton* link = linkButton(QStringLiteral("Get an OpenRouter key ↗"));
    connect(link, &QPushButton::clicked, this, [this] {
        // The address is looked up at the click, so a changed setting works without rebuilding the
        // page.
        openExternally(QUrl(linkFor(window_, openRouterLinkSetting, QStringLiteral("https://openrouter.ai/keys"))));
    });
    linkRow->addWidget(link);
    linkRow->addStretch();
    removeKey_ = plainButton(QStringLiteral("Remove key"), true);
    connect(removeKey_, &QPushButton::clicked, this, [this] { keys_.removeKey(); });
    linkRow->addWidget(removeKey_);
    column->addLayout(linkRow);
    column->addWidget(hairlineDivider());

    // Puts a title above a field and adds both to the card. The buddy link ties the label to its
    // field for assistive technology.
    const auto titled = [column](const QString& title, QLineEdit* field) {
        auto* holder = new QWidget;
        QVBoxLayout* stack = columnOf(holder, 6);
        QLabel* label = textLabel(title, 12, QFont::Medium, BrandTheme::ink2);
        label->setBuddy(field);
        stack->addWidget(label);
        stack->addWidget(field);
        column->addWidget(holder);
    };
    speechModel_ = roundedField(QStringLiteral("Speech model"));
    bindText(speechModel_, app_.speechModel);
    titled(QStringLiteral("Speech model"), speechModel_);
    whisperCaption_ = paragraph(
        QStringLiteral("Whisper Large v3 Turbo · OpenRouter selects the provider · audio uploaded on release"), 12);
    column->addWidget(whisperCaption_);
    cleanupModel_ = roundedField(QStringLiteral("Cleanup / summary model"));
    bindText(cleanupModel_, app_.cleanupModel);
    titled(QStringLiteral("Cleanup / summary model"), cleanupModel_);
    column->addWidget(paragraph(QStringLiteral("Your key is stored in the keyring, never in your notes."), 11));
    return card(inner);
}

// Makes the card for streaming: the switch, the provider picker, one key block per provider and
// the connection check. All the blocks are built now and showProviderKeys() later shows the chosen
// one, so switching providers does not rebuild anything.
QWidget* ModelsPage::makeStreamingCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 14);

    auto* streamingRow = new SwitchRow(QStringLiteral("Stream microphone audio while speaking"));
    streaming_ = streamingRow->toggle();
    bindChecked(streaming_, app_.streamingEnabled);
    column->addWidget(streamingRow);

    QStringList options;
    // The options follow the table's order, so that a segment's index is also the provider's row.
    for (const StreamingProvider& provider : streamingProviders())
        options << provider.page.option;
    provider_ = new SegmentedPicker(options, QStringLiteral("Speech provider"));
    // The store keeps the provider's id and the picker an index, hence the two conversions:
    // choosing segment 1 stores the id of row 1, and that id selects segment 1 again.
    bindSelection<QString>(
        provider_, app_.streamingProvider, [](const QString& id) { return providerIndex(id); },
        [](int index) { return streamingProviders()[index].id; });
    column->addWidget(labelledPicker(QStringLiteral("Speech provider"), provider_));

    // Sized once, before the blocks are built: makeProviderBlock fills its entry through a
    // reference, which growing the vector meanwhile would invalidate.
    keyControls_.resize(streamingProviders().size());
    for (int index = 0; index < int(keyControls_.size()); ++index)
        column->addWidget(makeProviderBlock(index));

    compare_ = new BrandButton(QStringLiteral("Compare streaming speech models…"), BrandButton::Style::secondary);
    connect(compare_, &QPushButton::clicked, this, &ModelsPage::compareStreamingModels);
    column->addWidget(compare_, 0, Qt::AlignLeft);

    check_ = new BrandButton(QStringLiteral("Check connection and speed"), BrandButton::Style::secondary);
    connect(check_, &QPushButton::clicked, this, [this] { speedChecks_.checkStreamingSpeed(false); });
    column->addWidget(check_, 0, Qt::AlignLeft);
    column->addWidget(paragraph(QStringLiteral("Sends a built-in sample sentence to both providers using your API "
                                               "credit. Does not record you or insert text."),
        11));
    checkResult_ = new SelectableText(12, BrandTheme::ink);
    checkResult_->setAccessibleName(QStringLiteral("Speed check result"));
    // The result takes no room on the card until a check has something to say.
    bind(speedChecks_.streamingCheck, checkResult_, [this](const QString& text) {
        checkResult_->setText(text);
        checkResult_->setVisible(!text.isEmpty());
    });
    column->addWidget(checkResult_);
    column->addWidget(paragraph(QStringLiteral("Cloud mode releases local models after active work finishes. "
                                               "Auto-route keeps the local models ready, using extra memory. "
                                               "Downloaded files stay on your computer."),
        11, QFont::Normal, BrandTheme::ink2));
    return card(inner);
}

// Builds the block of one provider from its row in the table and fills the matching entry of
// keyControls_, which must already exist. The key's state is not set here but by
// showProviderKeys().
QWidget* ModelsPage::makeProviderBlock(int index)
{
    const StreamingProvider& provider = streamingProviders()[index];
    const StreamingProvider::Page& texts = provider.page;
    ProviderKeyControls& key = keyControls_[index];
    key.block = new QWidget;
    QVBoxLayout* column = columnOf(key.block, 14);

    // The model picker is made only for the provider whose page asks for it, and being part of
    // that block it appears and disappears with it.
    if (texts.choosesOpenAIModel) {
        openAIModel_ = new SegmentedPicker(
            {QStringLiteral("GPT-4o Transcribe · ~$0.006/min"), QStringLiteral("GPT Live Transcribe · $0.017/min")},
            QStringLiteral("Transcription model"));
        // The stored value is the model's name, turned into a position in transcriptionModels and
        // back: the second segment stores "gpt-live-transcribe".
        bindSelection<QString>(
            openAIModel_, app_.openAIModel,
            [](const QString& model) { return int(transcriptionModels.indexOf(model)); },
            [](int choice) { return transcriptionModels[choice]; });
        column->addWidget(labelledPicker(QStringLiteral("Transcription model"), openAIModel_));
    }
    column->addWidget(paragraph(texts.explanation, 12));

    key.field = secretField(texts.field);
    key.save = new BrandButton(texts.save, BrandButton::Style::secondary);
    column->addLayout(keyRowOf(key));

    QPushButton* link = linkButton(texts.link);
    // The handler refers to the texts in the provider table, not to a copy, so the table has to
    // outlive the link.
    connect(link, &QPushButton::clicked, this,
        [this, &texts] { openExternally(QUrl(linkFor(window_, texts.linkSetting, texts.linkDefault))); });
    QLabel* saved = textLabel(QStringLiteral("Key saved"), 12, QFont::Normal, BrandTheme::accentText);
    key.savedLabel = symbolLabel(QStringLiteral("checkmark.shield.fill"), saved, BrandTheme::accentText, 12);
    key.remove = plainButton(QStringLiteral("Remove"), true);
    key.unlock = plainButton(QStringLiteral("Unlock saved key"));
    // The link to the provider's key page, and the key's state and actions at the row's end.
    column->addLayout(spreadRow({link}, {key.savedLabel, key.remove, key.unlock}, 12));

    if (!texts.footnote.isEmpty())
        column->addWidget(paragraph(texts.footnote, 11, QFont::Normal, BrandTheme::ink2));
    // Comes last, because it connects the field and the three buttons, which must all have been
    // made by then.
    joinKeyControls(key, provider, keys_, this);
    return key.block;
}

// Makes the card with the cleanup switch. It applies to local and cloud routes alike, so refresh()
// neither hides nor disables it.
QWidget* ModelsPage::makeCleanupCard()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel* title = textLabel(QStringLiteral("Natural cleanup"), 15, QFont::DemiBold);
    texts->addWidget(title);
    texts->addWidget(paragraph(
        QStringLiteral("Remove fillers, follow corrections, and add punctuation while keeping your meaning."), 12));
    row->addLayout(texts, 1);
    cleanup_ = new Switch(QStringLiteral("Natural cleanup"));
    // The switch's own name is just the title, so the explanation beside it is repeated here for
    // screen readers.
    cleanup_->setAccessibleDescription(
        QStringLiteral("Remove fillers, follow corrections, and add punctuation while keeping your meaning."));
    title->setBuddy(cleanup_);
    bindChecked(cleanup_, app_.cleanupEnabled);
    row->addWidget(cleanup_, 0, Qt::AlignVCenter);
    return card(inner);
}

// Works out the whole page again from the current state instead of applying single changes, so it
// may run after any change and as often as needed. It changes widgets only; drafts and model names
// in the fields are left to their bindings.
void ModelsPage::refresh()
{
    const bool dictating = active(app_.sessionState().phase);
    const bool api = app_.mode.get() == ProcessingMode::api;

    // The route is locked while any of these runs, so that none of them has the mode changed in
    // the middle of its work.
    routes_->setEnabled(!dictating && !projects_.summarizing && !localModels_.installing &&
        !transforms_.transformBusy && !library_.insertionBusy && !speedChecks_.checkingStreaming);
    autoRouteRow_->setVisible(app_.automaticOfflineFallback);
    autoRouteText_->setText(app_.networkOffline()
            ? QStringLiteral("Cloud unavailable — next recording uses local models")
            : QStringLiteral("Local speech · cloud cleanup when needed"));
    // The text is empty when there is nothing to report, and the paragraph is then hidden so that
    // it leaves no gap in the column.
    autoRouteNotice_->setText(unavailableRoutes(app_, keys_, false));
    autoRouteNotice_->setVisible(!autoRouteNotice_->text().isEmpty());

    // The mode alone decides between the local and the cloud cards. The automatic route uses the
    // api mode too, so it shows the cloud cards.
    localCard_->setVisible(!api);
    localNote_->setVisible(!api);
    const LocalModelsState& models = localModels_;
    // The first two arguments say what is missing, not what is installed: with speech present and
    // cleanup absent they are false and true. The size is passed only if the window can tell how
    // many bytes are left.
    packLine_->setText(packDownloadLine(!models.modelsInstalled, !models.cleanupInstalled,
        window_.localPackBytesLeft ? std::optional(window_.localPackBytesLeft()) : std::nullopt));
    speechName_->setText(
        models.modelsInstalled ? models.localSpeechName.get() : QStringLiteral("Quomi · local speech"));
    progress_->setVisible(models.installing);
    // Installed wins over installing, so once the compact models are there the title says so even
    // while an install is still marked as running.
    const QString downloadTitle = models.compactModelsInstalled ? QStringLiteral("Models installed")
        : models.installing                                     ? QStringLiteral("Downloading…")
                                                                : QStringLiteral("Download compact models");
    download_->setText(downloadTitle);
    download_->setAccessibleName(downloadTitle);
    download_->setEnabled(!models.compactModelsInstalled && !models.installing && !dictating);
    stop_->setVisible(models.installing);
    import_->setEnabled(!models.installing && !dictating);
    // The fraction is clamped before it is scaled, which keeps the value inside the bar's range:
    // 0.4256 becomes 426, and 1.2 becomes 1000.
    progress_->setValue(int(std::lround(std::clamp(models.installProgress.get(), 0.0, 1.0) * 1000)));

    cloudCard_->setVisible(api);
    cloudCard_->setEnabled(!dictating && !projects_.summarizing && !keys_.credentialsBusy);
    // A locked key takes precedence over a saved one in the status line: its text, symbol and
    // colour all test the lock first.
    const bool locked = keys_.apiKeyLocked;
    const bool saved = keys_.keySaved;
    keyStatus_->setVisible(locked || saved);
    keyStatusText_->setText(locked ? QStringLiteral("Saved key needs unlocking") : QStringLiteral("Key saved"));
    auto* statusSymbol = keyStatus_->findChild<SymbolView*>();
    setThemedSymbol(statusSymbol, locked ? QStringLiteral("lock.fill") : QStringLiteral("checkmark.shield.fill"),
        locked ? BrandTheme::ink2 : BrandTheme::accentText);
    tint(keyStatusText_, locked ? BrandTheme::ink2 : BrandTheme::accentText);
    cloudDescription_->setText(app_.streamingEnabled
            ? QStringLiteral("Audio streams to ") + app_.streamingProviderName() +
                QStringLiteral(" while you speak. OpenRouter handles text cleanup and summaries. Each provider bills "
                               "separately.")
            : QStringLiteral("Audio is sent to OpenRouter for transcription. Text is sent for cleanup and project "
                             "summaries. API usage is paid separately."));
    // Only a saved key counts as one to replace; with a key that is merely locked the field still
    // asks for one to be pasted.
    const QString keyTitle = saved ? QStringLiteral("Replace API key") : QStringLiteral("Paste your API key");
    apiKeyField_->setPlaceholderText(keyTitle);
    apiKeyField_->setAccessibleName(keyTitle);
    saveKey_->setEnabled(!keys_.apiKeyDraft->isEmpty());
    removeKey_->setVisible(saved);
    // While streaming is on, the audio goes to the streaming provider, so the OpenRouter speech
    // model cannot be edited and its caption is hidden.
    speechModel_->setEnabled(!app_.streamingEnabled);
    whisperCaption_->setVisible(!app_.streamingEnabled && app_.speechModel.get() == whisperTurbo);

    streamingCard_->setVisible(api);
    streamingCard_->setEnabled(!dictating && !projects_.summarizing && !transforms_.transformBusy &&
        !speedChecks_.checkingStreaming && !keys_.credentialsBusy);
    showProviderKeys(keyControls_, app_, keys_);
    // Whether the button appears depends on the provider, whether it can be pressed on the
    // comparison: it stays visible but disabled when there is none or one is busy.
    compare_->setVisible(findStreamingProvider(app_.streamingProvider.get()).page.comparable);
    compare_->setEnabled(comparison_ && !comparison_->busy());
    const QString checkTitle =
        speedChecks_.checkingStreaming ? QStringLiteral("Checking…") : QStringLiteral("Check connection and speed");
    check_->setText(checkTitle);
    check_->setAccessibleName(checkTitle);
    // The OpenRouter key is needed in any case, and with streaming on the chosen provider's key as
    // well. So with only the OpenRouter key saved the check is available while streaming is off,
    // and disabled once it is on.
    check_->setEnabled(!(app_.streamingEnabled && !keys_.activeStreamingKeySaved()) && keys_.keySaved &&
        !speedChecks_.checkingStreaming);

    // Offered only on a cloud route whose key is locked and not already available as saved.
    unlockKey_->setVisible(api && !saved && keys_.apiKeyLocked);
    unlockKey_->setEnabled(!dictating);
}

// Replaces all the timing rows with the current lines, and hides the group when there are none.
void ModelsPage::refreshTimings()
{
    QWidget* rows = timings_->content();
    QLayout* layout = rows->layout();
    // takeAt(0) moves the remaining items up, so the loop always takes the first one and ends when
    // the layout returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater() waits for the event loop, so the old row is hidden at once; otherwise
            // it could still show among the new ones.
            old->hide();
            old->deleteLater();
        }
        // An item taken from a layout belongs to the caller. Deleting it does not delete its
        // widget, which is why the widget is dealt with separately above.
        delete item;
    }
    for (const QString& line : app_.sessionState().recentLatencies.get()) {
        auto* text = new SelectableText(11, BrandTheme::ink);
        text->setText(line);
        text->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(text);
    }
    timings_->setVisible(!app_.sessionState().recentLatencies->isEmpty());
}

// Sets the comparison up for the chosen streaming provider and then moves to the page that runs
// it. Nothing is recorded here.
void ModelsPage::compareStreamingModels()
{
    ModelComparison* comparison = comparison_;
    // Checked again at the click, since the options must not change under a run that is already
    // busy.
    if (!comparison || comparison->busy())
        return;
    // The lab shows the streaming comparison alone: the other two modes would send the recording elsewhere.
    comparison->localSmartComparison = false;
    comparison->cloudRecognition = false;
    comparison->directOpenAI = true;
    // A provider that names no challenger leaves the one chosen earlier in place.
    if (const QString& challenger = findStreamingProvider(app_.streamingProvider.get()).page.challenger;
        !challenger.isEmpty())
        comparison->openAIChallenger = challenger;
    // Changing the section comes last: it makes the main view replace this page with another,
    // which should find the options above already set.
    app_.section = QStringLiteral("A/B test");
}

} // namespace zindle
