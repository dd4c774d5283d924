/*
 * These tests drive the models page as a user would, with clicks and typed keys, and then compare
 * the widgets with the store's values. Data goes both ways: a click or a keystroke must reach the
 * store, and a value assigned to the store must show in the widgets at once. Slow work such as
 * saving or removing a key is waited for with runUntil(). State that the first layout should show
 * is set before showPage(), and later assignments test how the page follows. Visibility is read on
 * the shown page, since Qt reports a child of a hidden parent as not visible.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SpeedChecks.h"
#include "AppStore/Transforms.h"
#include "Comparison/ModelComparison.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Speech/Local/LocalModels.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Storage/AppPaths.h"
#include "Views/ControlRows.h"
#include "Views/ModelsPage.h"
#include "Views/Navigation.h"
#include "Views/PageBlocks.h"
#include "Views/Pages.h"
#include "Views/ViewText.h"

#include "Doubles/FakeDesktop.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace zindle::testing {
namespace {

// Adds to ViewFixture a page built on demand and a record of the URLs the page asks to open. The
// page works on the fixture's store, so a test can change a value on either side and look at the
// other.
class Models : public ViewFixture
{
protected:
    // The ViewFixture constructor has already run here, so nothing it did saw this value of
    // XDG_DATA_HOME. The variable is set before a page is built, and paths taken from it later
    // land inside the fixture's folder.
    Models()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        // Records the URL instead of handing it to the desktop, so a click on a folder link opens
        // no window. The lambda holds this, which ties it to the life of the fixture.
        setExternalOpener([this](const QUrl& url) { opened.push_back(url); });
    }
    // Undoes both process-wide settings, which would otherwise reach into the tests that run after
    // this one.
    ~Models() override
    {
        // The opener from the constructor points into this object, so a do-nothing one takes its
        // place before opened is destroyed.
        setExternalOpener([](const QUrl&) {});
        qunsetenv("XDG_DATA_HOME");
    }

    // Builds and shows a page on the current state of the store. A second call replaces the first
    // page, and references to the old one or its widgets are then dead.
    ModelsPage& showPage()
    {
        page = std::make_unique<ModelsPage>(*store, store->keys(), store->localModels(), store->speedChecks(),
            store->noteProjects(), store->transforms(), store->library(), store->comparisonEntry(), window);
        page->resize(900, 2400);
        page->show();
        return *page;
    }

    // Both local models and a cloud key: every route can be chosen.
    void everyRouteAvailable()
    {
        // These two flags belong to the local double, and refresh() is what brings them into the
        // store's state. The cloud key needs no such step, because keySaved is a value of the
        // store itself.
        local.installed = true;
        local.cleanupModel = true;
        store->localModels().refresh();
        store->keys().keySaved = true;
    }

    // Sends real key events, so the field reacts as to a user's edit and not as to setText(). The
    // keys add to what the field already holds: a caller that wants to replace the text clears the
    // field or selects its content first.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // Members are destroyed in reverse order, so the page goes before the window state it was
    // given. The order of these two declarations matters.
    WindowState window;
    std::unique_ptr<ModelsPage> page;
    std::vector<QUrl> opened;
};

// Goes from the initial local route to cloud (card 2), automatic (card 0) and local only (card 1).
// A route is held in two store values, mode and automaticOfflineFallback, and the cards shown
// follow from both.
TEST_F(Models, ChoosingARouteSwapsTheCardsThatFollowIt)
{
    everyRouteAvailable();
    ModelsPage& models = showPage();
    // An assertion that stops the test, because the visibility checks below mean nothing unless
    // the page starts on the local route.
    ASSERT_EQ(store->mode.get(), ProcessingMode::local);
    EXPECT_TRUE(models.localCard()->isVisible());
    EXPECT_TRUE(models.localNote()->isVisible());
    EXPECT_FALSE(models.cloudCard()->isVisible());
    EXPECT_FALSE(models.streamingCard()->isVisible());
    EXPECT_FALSE(models.autoRouteLabel()->isVisible());
    EXPECT_FALSE(models.unlockKeyButton()->isVisible());

    click(models.routeCard(2));
    EXPECT_EQ(store->mode.get(), ProcessingMode::api);
    EXPECT_FALSE(store->automaticOfflineFallback.get());
    EXPECT_FALSE(models.localCard()->isVisible());
    EXPECT_FALSE(models.localNote()->isVisible());
    EXPECT_TRUE(models.cloudCard()->isVisible());
    EXPECT_TRUE(models.streamingCard()->isVisible());

    click(models.routeCard(0));
    EXPECT_TRUE(store->automaticOfflineFallback.get());
    ASSERT_TRUE(models.autoRouteLabel()->isVisible());
    EXPECT_EQ(models.autoRouteLabel()->text(), QStringLiteral("Local speech · cloud cleanup when needed"));
    // The label is read straight after the assignment, with no turn of the event loop between, so
    // the page has to follow this value synchronously.
    store->networkPathOffline = true;
    EXPECT_EQ(models.autoRouteLabel()->text(), QStringLiteral("Cloud unavailable — next recording uses local models"));
    EXPECT_FALSE(models.autoRouteNotice()->isVisible());

    // The local models go while the automatic route stays chosen: the card is disabled but still selected.
    local.installed = false;
    // Only the speech model is gone; cleanupModel is still true. One missing model is enough to
    // bring up the notice and disable the automatic card.
    store->localModels().refresh();
    EXPECT_TRUE(models.autoRouteNotice()->isVisible());
    EXPECT_TRUE(models.autoRouteLabel()->isVisible());
    EXPECT_FALSE(models.routeCard(0)->isEnabled());
    EXPECT_TRUE(models.routeCard(0)->selected());

    // The local card can still be chosen with the speech model missing. Choosing it also has to
    // clear the fallback that card 0 set, or the automatic route would stay in force.
    click(models.routeCard(1));
    EXPECT_EQ(store->mode.get(), ProcessingMode::local);
    EXPECT_FALSE(store->automaticOfflineFallback.get());
    EXPECT_TRUE(models.localCard()->isVisible());
    EXPECT_FALSE(models.cloudCard()->isVisible());
}

// Sets one kind of running work at a time and clears it before the next, so a tuple shows the
// effect of a single cause. Key work blocks the two cards with keys but not the route; a speed
// check or a transform blocks the route and streaming; an install blocks the route alone; a
// recording blocks all three. The cleanup switch stays enabled throughout.
TEST_F(Models, EachCardWaitsOnlyForTheWorkThatWouldClashWithIt)
{
    store->mode = ProcessingMode::api;
    ModelsPage& models = showPage();
    // Reads the widgets anew at each call, in the order route row, cloud card, streaming card,
    // cleanup switch. For example (true, false, false, true) means that only the two cards with
    // keys are blocked.
    const auto enabled = [&] {
        return std::tuple{models.routeRow()->isEnabled(), models.cloudCard()->isEnabled(),
            models.streamingCard()->isEnabled(), models.cleanupSwitch()->isEnabled()};
    };
    EXPECT_EQ(enabled(), std::tuple(true, true, true, true));
    store->keys().credentialsBusy = true;
    EXPECT_EQ(enabled(), std::tuple(true, false, false, true));
    store->keys().credentialsBusy = false;
    store->speedChecks().checkingStreaming = true;
    EXPECT_EQ(enabled(), std::tuple(false, true, false, true));
    store->speedChecks().checkingStreaming = false;
    store->transforms().transformBusy = true;
    EXPECT_EQ(enabled(), std::tuple(false, true, false, true));
    store->transforms().transformBusy = false;
    store->localModels().installing = true;
    EXPECT_EQ(enabled(), std::tuple(false, true, true, true));
    store->localModels().installing = false;
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_EQ(enabled(), std::tuple(false, false, false, true));
    EXPECT_FALSE(models.unlockKeyButton()->isEnabled());
}

// Takes the cloud key through its three states: none, saved and locked. Status line, placeholder
// and the remove and unlock buttons must change together in each.
TEST_F(Models, TheCloudKeyIsSavedFromTheFieldAndTheCardFollowsItsState)
{
    // The cloud card is hidden on the local route, and its children would then all count as not
    // visible. The route is therefore set before the page is looked at.
    store->mode = ProcessingMode::api;
    ModelsPage& models = showPage();
    EXPECT_FALSE(models.keyStatus()->isVisible());
    EXPECT_EQ(models.apiKeyField()->placeholderText(), QStringLiteral("Paste your API key"));
    EXPECT_EQ(models.apiKeyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(models.saveKeyButton()->isEnabled());
    EXPECT_FALSE(models.removeKeyButton()->isVisible());
    EXPECT_FALSE(models.unlockKeyButton()->isVisible()); // the keyring holds no key: there is nothing to unlock

    type(models.apiKeyField(), QStringLiteral("  "));
    EXPECT_TRUE(models.saveKeyButton()->isEnabled()); // a draft of spaces enables the button, and stores nothing
    // type() appends, so the two spaces have to go before the real key is entered.
    models.apiKeyField()->clear();
    type(models.apiKeyField(), QStringLiteral(" sk-or-1234 "));
    // The draft keeps the spaces as typed, and trimming belongs to saving: " sk-or-1234 " in the
    // draft becomes "sk-or-1234" in the keyring below.
    EXPECT_EQ(store->keys().apiKeyDraft.get(), QStringLiteral(" sk-or-1234 "));
    click(models.saveKeyButton());
    // The save ends later than the click, so the keyring and the widgets are read only after
    // keySaved has turned true.
    ASSERT_TRUE(runUntil([&] { return store->keys().keySaved.get(); }));
    EXPECT_EQ(fake.secrets->items.value(keychain->service() + QStringLiteral("/openrouter-key")), "sk-or-1234");
    EXPECT_EQ(models.apiKeyField()->text(), QString());
    EXPECT_EQ(models.apiKeyField()->placeholderText(), QStringLiteral("Replace API key"));
    EXPECT_TRUE(models.keyStatus()->isVisible());
    EXPECT_EQ(models.keyStatus()->text(), QStringLiteral("Key saved"));
    EXPECT_TRUE(models.removeKeyButton()->isVisible());
    EXPECT_FALSE(models.unlockKeyButton()->isVisible());

    store->streamingEnabled = true;
    click(models.removeKeyButton());
    // Waits for the busy flag as well as the key, so that no key work is still running when the
    // lines below change the key's state by hand.
    ASSERT_TRUE(runUntil([&] { return !store->keys().keySaved.get() && !store->keys().credentialsBusy.get(); }));
    EXPECT_FALSE(models.removeKeyButton()->isVisible());
    EXPECT_TRUE(store->streamingEnabled.get()); // removing the cleanup key leaves streaming speech on

    // keySaved is false by now, so locked is a state of its own: there is a status text and an
    // unlock button, but the placeholder asks for a key as if none were saved, and nothing can be
    // removed.
    store->keys().apiKeyLocked = true;
    EXPECT_EQ(models.keyStatus()->text(), QStringLiteral("Saved key needs unlocking"));
    EXPECT_EQ(models.apiKeyField()->placeholderText(), QStringLiteral("Paste your API key"));
    EXPECT_FALSE(models.removeKeyButton()->isVisible());
    EXPECT_TRUE(models.unlockKeyButton()->isVisible());
}

// The caption depends on two things, a matching model id and streaming being off. The cases below
// change one of them at a time.
TEST_F(Models, TheSpeechModelFieldAndItsCaptionFollowStreaming)
{
    store->mode = ProcessingMode::api;
    ModelsPage& models = showPage();
    EXPECT_EQ(models.speechModelField()->text(), QStringLiteral("openai/gpt-4o-transcribe"));
    EXPECT_FALSE(models.whisperCaption()->isVisible());
    // With the old id selected, the first typed key replaces it. Otherwise the new id would be
    // added to "openai/gpt-4o-transcribe".
    models.speechModelField()->selectAll();
    type(models.speechModelField(), QStringLiteral("openai/whisper-large-v3-turbo"));
    EXPECT_EQ(store->speechModel.get(), QStringLiteral("openai/whisper-large-v3-turbo"));
    EXPECT_TRUE(models.whisperCaption()->isVisible());
    // Differs from the id above only in the capital W, which is enough to hide the caption: the id
    // is compared with regard to case.
    store->speechModel = QStringLiteral("openai/Whisper-large-v3-turbo");
    EXPECT_FALSE(models.whisperCaption()->isVisible());
    // Brings back the id that shows the caption, so that its absence below can only come from
    // streaming.
    store->speechModel = QStringLiteral("openai/whisper-large-v3-turbo");

    store->streamingEnabled = true;
    EXPECT_FALSE(models.speechModelField()->isEnabled());
    EXPECT_FALSE(models.whisperCaption()->isVisible());
    EXPECT_TRUE(models.cloudDescription()->text().startsWith(QStringLiteral("Audio streams to ")));
    // Streaming takes over the speech model only, so the cleanup model can still be edited.
    EXPECT_TRUE(models.cleanupModelField()->isEnabled());
}

// Takes its expectations from streamingProviders() itself, so the picker's order, texts and ids
// must agree with that table and a new entry is covered without a change here.
TEST_F(Models, TheProviderPickerListsTheStreamingTableAndEachPickShowsItsOwnKey)
{
    store->mode = ProcessingMode::api;
    ModelsPage& models = showPage();
    const std::span<const StreamingProvider> providers = streamingProviders();
    // The loop uses the table's index for the picker's segments, so unequal counts must stop the
    // test here.
    ASSERT_EQ(models.providerPicker()->count(), int(providers.size()));
    for (int index = 0; index < int(providers.size()); ++index) {
        const StreamingProvider& provider = providers[index];
        EXPECT_EQ(models.providerPicker()->segment(index)->text(), provider.page.option);
        click(models.providerPicker()->segment(index));
        EXPECT_EQ(store->streamingProvider.get(), provider.id);
        // Compares all the blocks after each pick, so one left visible from the previous pick is
        // caught as well.
        for (int other = 0; other < int(providers.size()); ++other)
            EXPECT_EQ(models.providerKey(other).block->isVisible(), other == index) << provider.id.toStdString();
        EXPECT_EQ(models.providerKey(index).field->placeholderText(), provider.page.field);
        // The flag stays set for the rest of the loop. When the next provider is picked, its first
        // placeholder check therefore also shows that a key saved for an earlier provider does not
        // count for it.
        store->keys().streamingKey(provider).saved = true;
        EXPECT_EQ(models.providerKey(index).field->placeholderText(), provider.page.replaceField);
    }
}

// Segments 0, 1 and 2 stand for the ids "openai", "elevenlabs" and Deepgram, the last of which
// also takes in an unknown stored id. The test covers that case first and then the key controls of
// the three.
TEST_F(Models, TheProviderPickerShowsOneProvidersBlockAndItsKeyState)
{
    store->mode = ProcessingMode::api;
    // Set before the page is built, so the page meets the unknown id on its first layout.
    store->streamingProvider = QStringLiteral("something-else");
    ModelsPage& models = showPage();
    EXPECT_EQ(models.providerPicker()->currentIndex(), 2);
    EXPECT_EQ(store->streamingProvider.get(), QStringLiteral("something-else")); // shown as Deepgram, not rewritten
    EXPECT_TRUE(models.providerKey(2).block->isVisible());
    EXPECT_FALSE(models.providerKey(0).block->isVisible());
    EXPECT_FALSE(models.compareButton()->isVisible());
    // Unlocking is offered only for a key that the keyring holds locked.
    EXPECT_FALSE(models.providerKey(2).unlock->isVisible());
    // This flag, unlike openAIKeyLocked below, has no provider in its name; it is the one for the
    // block at index 2.
    store->keys().streamingKeyLocked = true;
    EXPECT_TRUE(models.providerKey(2).unlock->isVisible());
    EXPECT_EQ(models.providerKey(2).unlock->text(), QStringLiteral("Unlock saved key"));

    click(models.providerPicker()->segment(0));
    EXPECT_EQ(store->streamingProvider.get(), QStringLiteral("openai"));
    EXPECT_TRUE(models.providerKey(0).block->isVisible());
    EXPECT_FALSE(models.providerKey(2).block->isVisible());
    EXPECT_TRUE(models.compareButton()->isVisible());
    // The button's words depend on what is known: "Check saved key" while the key is not known to
    // be locked, "Unlock saved key" once it is.
    EXPECT_EQ(models.providerKey(0).unlock->text(), QStringLiteral("Check saved key"));
    store->keys().openAIKeyLocked = true;
    EXPECT_EQ(models.providerKey(0).unlock->text(), QStringLiteral("Unlock saved key"));
    click(models.transcriptionModelPicker()->segment(1));
    EXPECT_EQ(store->openAIModel.get(), QStringLiteral("gpt-live-transcribe"));

    // Saving the ElevenLabs key moves the picker there and turns streaming on.
    click(models.providerPicker()->segment(1));
    const ModelsPage::ProviderKeyControls& eleven = models.providerKey(1);
    EXPECT_FALSE(eleven.save->isEnabled());
    type(eleven.field, QStringLiteral("el-key"));
    EXPECT_EQ(eleven.field->placeholderText(), QStringLiteral("ElevenLabs API key"));
    click(eleven.save);
    ASSERT_TRUE(runUntil([&] { return store->keys().elevenLabsKeySaved.get(); }));
    // Nothing above switched streaming on, so it was the save that did it.
    EXPECT_TRUE(store->streamingEnabled.get());
    EXPECT_EQ(eleven.field->placeholderText(), QStringLiteral("Replace ElevenLabs key"));
    EXPECT_TRUE(eleven.savedLabel->isVisible());
    EXPECT_TRUE(eleven.remove->isVisible());
    EXPECT_FALSE(eleven.unlock->isVisible());

    // The Deepgram key's removal ends streaming whatever the provider.
    store->keys().streamingKeySaved = true;
    click(models.providerPicker()->segment(2));
    click(models.providerKey(2).remove);
    ASSERT_TRUE(
        runUntil([&] { return !store->keys().streamingKeySaved.get() && !store->keys().credentialsBusy.get(); }));
    // Streaming was on since the save above. This differs from the cloud cleanup key, whose
    // removal leaves streaming as it was.
    EXPECT_FALSE(store->streamingEnabled.get());
}

// One click has to clear the other comparison choices, select the direct one, name the challenger
// for the current provider and move the window to the comparison's section.
TEST_F(Models, TheComparisonButtonOpensTheStreamingComparisonAlone)
{
    const QString lab = folder.filePath(QStringLiteral("lab"));
    // A manager with a folder of its own keeps the comparison's models apart from the store's.
    LocalModels manager{LocalModelsSetup{lab}};
    ModelComparison comparison(manager,
        ComparisonServices{
            *fake.microphone, *fake.sound, *settings, ServiceEndpoints::defaults(), QString(), {lab}, {}});
    window.comparison = &comparison;
    // Both start as true so that the click has something to switch off; otherwise the checks for
    // false below might pass without it.
    comparison.localSmartComparison = true;
    comparison.cloudRecognition = true;
    store->mode = ProcessingMode::api;
    store->streamingProvider = QStringLiteral("openai");
    ModelsPage& models = showPage();

    comparison.recording = true;
    EXPECT_FALSE(models.compareButton()->isEnabled());
    comparison.recording = false;
    // A click on a disabled button does nothing, so the test stops here and does not fail later on
    // the values the click should have set.
    ASSERT_TRUE(models.compareButton()->isEnabled());
    click(models.compareButton());
    EXPECT_TRUE(comparison.directOpenAI.get());
    EXPECT_FALSE(comparison.localSmartComparison.get());
    EXPECT_FALSE(comparison.cloudRecognition.get());
    EXPECT_EQ(comparison.openAIChallenger.get(), QStringLiteral("gpt-live-transcribe"));
    EXPECT_EQ(store->section.get(), QStringLiteral("A/B test"));

    // The same button read the provider afresh: the challenger goes from "gpt-live-transcribe" to
    // "scribe_v2_realtime" with no new page.
    store->streamingProvider = QStringLiteral("elevenlabs");
    click(models.compareButton());
    EXPECT_EQ(comparison.openAIChallenger.get(), QStringLiteral("scribe_v2_realtime"));
}

// Adds the conditions one by one. The cloud key is needed in both cases, the provider's key only
// while streaming is on, and a running check disables the button even with both keys there.
TEST_F(Models, TheSpeedCheckButtonWaitsForTheKeysTheCheckNeeds)
{
    store->mode = ProcessingMode::api;
    store->streamingProvider = QStringLiteral("elevenlabs");
    ModelsPage& models = showPage();
    BrandButton* check = models.checkButton();
    EXPECT_EQ(check->text(), QStringLiteral("Check connection and speed"));
    EXPECT_FALSE(check->isEnabled()) << "no OpenRouter key, even though the upload check needs no provider key";
    store->keys().keySaved = true;
    EXPECT_TRUE(check->isEnabled());
    store->streamingEnabled = true;
    EXPECT_FALSE(check->isEnabled()) << "streaming without the provider's key";
    store->keys().elevenLabsKeySaved = true;
    EXPECT_TRUE(check->isEnabled());
    store->speedChecks().checkingStreaming = true;
    EXPECT_EQ(check->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(check->isEnabled());
}

// Follows the local card from nothing installed through a download, an interruption and the
// finished install. The button's text, the progress bar and the status line each depend on a
// different mix of the store's values.
TEST_F(Models, TheLocalCardTellsTheDownloadAndOpensTheModelFolder)
{
    std::int64_t bytesLeft = 3'626'000'000;
    // Captures bytesLeft by reference, so assigning the variable later changes what the page is
    // told.
    window.localPackBytesLeft = [&] { return bytesLeft; };
    local.installed = false;
    store->localModels().refresh();
    ModelsPage& models = showPage();
    // Collects the texts of all labels at any depth in the card, so the checks hold wherever the
    // download line sits.
    const auto texts = [&] {
        QStringList all;
        for (const QLabel* label : models.localCard()->findChildren<QLabel*>())
            all << label->text();
        return all;
    };
    // The size is given in decimal gigabytes: 3,626,000,000 bytes is 3.626, shown as 3.63. Units
    // of 1024 would have given about 3.38.
    EXPECT_TRUE(texts().contains(QStringLiteral("Quomi + cleanup · approximately 3.63 GB download")));
    // With the speech engine in place, only the cleanup model is left to fetch, and the line says so.
    bytesLeft = 1'117'320'736;
    local.installed = true;
    store->localModels().refresh();
    EXPECT_TRUE(texts().contains(QStringLiteral("Cleanup model · approximately 1.12 GB download")));
    local.installed = false;
    store->localModels().refresh();
    EXPECT_EQ(models.speechModelName()->text(), QStringLiteral("Quomi · local speech"));

    EXPECT_EQ(models.downloadButton()->text(), QStringLiteral("Download compact models"));
    EXPECT_TRUE(models.downloadButton()->isEnabled());
    EXPECT_FALSE(models.stopButton()->isVisible());
    store->localModels().installing = true;
    EXPECT_EQ(models.downloadButton()->text(), QStringLiteral("Downloading…"));
    EXPECT_FALSE(models.downloadButton()->isEnabled());
    EXPECT_FALSE(models.importButton()->isEnabled());
    EXPECT_TRUE(models.stopButton()->isVisible());
    // installing is still true here, so the installed state takes precedence over "Downloading…"
    // in the button's text.
    store->localModels().compactModelsInstalled = true;
    EXPECT_EQ(models.downloadButton()->text(), QStringLiteral("Models installed"));
    store->localModels().compactModelsInstalled = false;
    store->localModels().installProgress = 0.4;
    store->localModels().installMessage = QStringLiteral("Downloading speech");
    EXPECT_TRUE(models.progress()->isVisible());
    // The bar counts in thousandths: a progress of 0.4 gives 400.
    EXPECT_EQ(models.progress()->value(), 400);
    EXPECT_EQ(models.installStatus()->text(), QStringLiteral("Downloading speech"));
    // The end of the install hides the bar, but the message has to stay, since it tells the user
    // that a retry is possible.
    store->localModels().installing = false;
    store->localModels().installMessage = QStringLiteral("Download interrupted. You can retry.");
    EXPECT_FALSE(models.progress()->isVisible());
    EXPECT_EQ(models.installStatus()->text(), QStringLiteral("Download interrupted. You can retry."));

    local.installed = true;
    store->localModels().refresh();
    EXPECT_EQ(models.speechModelName()->text(), QStringLiteral("Parakeet 110M · English"));

    // A recording must not block this button, as opening a folder does not touch the models.
    store->sessionState().phase = SessionPhase::recording;
    ASSERT_TRUE(models.openModelFolder()->isEnabled());
    click(models.openModelFolder());
    // Checked before opened[0] is read, which would be out of range if the click had opened
    // nothing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(AppPaths::modelsFolder()));
    EXPECT_TRUE(QDir(AppPaths::modelsFolder()).exists());
}

// The latest timing and the list of recent ones are separate values in the session state, and both
// widgets stay hidden while these are empty.
TEST_F(Models, TimingsAppearOnceADictationWasMeasured)
{
    ModelsPage& models = showPage();
    EXPECT_FALSE(models.latencyLine()->isVisible());
    EXPECT_FALSE(models.recentTimings()->isVisible());
    store->sessionState().lastLatency = QStringLiteral("Local · release to text 0.42 s");
    store->sessionState().recentLatencies = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    EXPECT_TRUE(models.latencyLine()->isVisible());
    EXPECT_EQ(models.latencyLine()->text(), QStringLiteral("Local · release to text 0.42 s"));
    ASSERT_TRUE(models.recentTimings()->isVisible());
    EXPECT_FALSE(models.recentTimings()->isExpanded());
    // The list starts collapsed, so its header is clicked before the rows are counted: two
    // strings, two rows.
    click(models.recentTimings()->header());
    EXPECT_EQ(models.recentTimings()->content()->findChildren<SelectableText*>().size(), 2);

    click(models.cleanupSwitch());
    EXPECT_FALSE(store->cleanupEnabled.get());
}

// Both section names have to lead to a factory that makes the same kind of page.
TEST_F(Models, TheWindowShowsThePageForBothItsNames)
{
    for (const QString& section : {QStringLiteral("Models"), QStringLiteral("Developer")}) {
        // pageFactory() returns a pointer that is null for a key without a page, and the next line
        // dereferences it.
        ASSERT_NE(pageFactory(Navigation::pageKey(section)), nullptr);
        // The page has no parent to delete it, so the unique_ptr frees it at the end of each
        // round.
        std::unique_ptr<QWidget> shown((*pageFactory(Navigation::pageKey(section)))(*store, window));
        EXPECT_NE(dynamic_cast<ModelsPage*>(shown.get()), nullptr);
    }
}

} // namespace
} // namespace zindle::testing
