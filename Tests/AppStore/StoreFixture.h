#pragma once
// The controller on a desktop of stand-ins, a settings file in a temporary folder and the test clock, with small
// stand-ins for the account, the local model manager and the hub.

#include "AppStore/DictationSession.h"
#include "AppStore/NotesLibrary.h"
#include "LinkDoubles.h"

#include "AppStore/AppStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zindle::testing {

class StoreFixture : public ::testing::Test
{
protected:
    StoreFixture()
    {
        fake.desktop.accessibility = std::unique_ptr<FakeAccessibility>(accessibility = new FakeAccessibility);
        fake.desktop.pasteKeys = std::unique_ptr<FakePasteKeys>(pasteKeys = new FakePasteKeys);
    }

    QString settingsPath() const { return folder.filePath(QStringLiteral("settings.json")); }

    // A new store; the one made before, if any, goes first, while what it was built on still exists.
    AppStore& makeStore()
    {
        store.reset();
        settings = std::make_unique<SettingsFile>(settingsPath(), writeSettings);
        keychain = std::make_unique<KeychainStore>(*fake.desktop.secrets);
        store = std::make_unique<AppStore>(AppStore::Services{fake.desktop, *settings, *keychain, account, local,
            folder.filePath(QStringLiteral("history.encrypted")), commandServices, makeComparison, folder.path(),
            writeNotes});
        store->session().setHub(&hub);
        return *store;
    }

    // Lets the notes library's writes end, and what waits for them; they run on a thread of their own.
    static bool writesEnded(AppStore& running)
    {
        const bool ended = runUntil([&] { return !running.library().writesPending(); });
        runPending();
        return ended;
    }

    // A second writer of the settings file, for a test to prepare what the next store reads. The store made before,
    // if any, goes first with its settings, so that none of their writes lands after these: the app has one writer.
    SettingsFile preparedSettings()
    {
        store.reset();
        settings.reset();
        return SettingsFile(settingsPath());
    }

    // The settings as a fresh reader sees them on disk, once the store's writes of them have ended.
    SettingsFile stored() const
    {
        if (settings)
            settings->finishWrites();
        return SettingsFile(settingsPath());
    }

    QTemporaryDir folder;
    TestClock clock;
    FakeDesktop fake = makeFakeDesktop();
    FakeAccessibility* accessibility = nullptr;
    FakePasteKeys* pasteKeys = nullptr;
    FakeAccount account;
    FakeLocalModels local;
    FakeHub hub;
    // What a test gives the store for voice commands and the comparison lab; none by default.
    const CommandServices* commandServices = nullptr;
    std::function<std::unique_ptr<ModelComparison>()> makeComparison;
    // How the store writes the notes file; a test may hold or fail the writes.
    FileWriter::WriteFile writeNotes = writeFileAtomically;
    // How the store's settings are written; a test may hold them as well.
    FileWriter::WriteFile writeSettings = writeFileAtomically;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<KeychainStore> keychain;
    std::unique_ptr<AppStore> store;
};

} // namespace zindle::testing
