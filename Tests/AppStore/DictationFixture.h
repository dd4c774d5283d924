#pragma once
// The controller with a focused editor of stand-ins, a microphone that can speak, and helpers that let a session's
// tasks run on the test clock until a condition holds.

#include "AppStore/DictationSession.h"
#include "FakeEditor.h"
#include "StoreFixture.h"

#include "Doubles/LoopbackServer.h"

namespace zindle::testing {

constexpr qint64 editorPid = 100;

class DictationTests : public StoreFixture
{
protected:
    DictationTests() { field = focusFakeEditor(fake, *accessibility, editorPid); }

    void speakForASecond() { testing::speakForASecond(*fake.microphone); }

    // Dictations stream to `server` as Deepgram with the user's own keys, and nothing cleans their words.
    void streamToDeepgramWithoutCleanup(const LoopbackServer& server)
    {
        fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/openrouter-key"), "or-key");
        fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/deepgram-key"), "dg-key");
        SettingsFile prepared = preparedSettings();
        prepared.setString(QLatin1StringView("endpoint.deepgram"), server.url().toString(QUrl::RemovePath));
        prepared.setString(QLatin1StringView("streamingProvider"), QStringLiteral("deepgram"));
        prepared.setBoolean(QLatin1StringView("streamingSpeech"), true);
        prepared.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        prepared.setBoolean(QLatin1StringView("cleanup"), false);
    }

    // Lets the session's tasks run, moving the test clock while they wait, until `done` holds.
    template <class Condition>
    bool settle(Condition done)
    {
        for (int turn = 0; turn < 5000 && !done(); ++turn) {
            runPending();
            if (!done())
                clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }

    // The same for sessions that talk to a loopback service: the test clock keeps pace with real time, so that
    // the service answers within the deadlines the clock measures.
    template <class Condition>
    bool settleAlongsideTheNetwork(Condition done)
    {
        for (int turn = 0; turn < 1000 && !done(); ++turn) {
            runUntil(done, std::chrono::milliseconds(10));
            if (!done())
                clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }

    // One dictation from the press to its end; `whileRecording` runs once the microphone records.
    void dictate(AppStore& store, const std::function<void()>& whileRecording = {})
    {
        store.session().begin({});
        ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
        if (whileRecording)
            whileRecording();
        speakForASecond();
        store.session().finish();
        ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
        ASSERT_TRUE(writesEnded(store));
    }

    std::shared_ptr<FakeElement> field;
};

} // namespace zindle::testing
