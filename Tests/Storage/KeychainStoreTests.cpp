/*
 * Checks the layer between the app and the system keyring: how items are named, which sentence a
 * failure carries, and how requests are queued on a thread of their own. A fake keyring in memory
 * serves the first tests, with switches for locked and unavailable. The last test uses one that
 * blocks, to show that destroying the store releases both the call in progress and the one waiting
 * behind it.
 */
#include "Storage/AppPaths.h"
#include "Storage/KeychainStore.h"

#include "Platform/SecretStore.h"

#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"

#include "Support/Async/Group.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::FakeSecretStore;
using zindle::testing::runTask;
using zindle::testing::runUntil;

namespace {

// A keyring that never answers: each call waits until the store is abandoned, then fails as an absent service.
class SilentSecretStore final : public SecretStore
{
public:
    // hang() never returns, so no value is needed here.
    std::optional<QByteArray> read(const QString&, const QString&, bool) override { hang(); }
    void write(const QString&, const QString&, const QByteArray&, bool) override { hang(); }
    void remove(const QString&, const QString&) override { hang(); }
    void abandon() override
    {
        // The flag changes under the mutex, so a caller that has just tested it and is about to
        // sleep cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        answer_.notify_all();
    }

    std::atomic<int> calls = 0;
    std::atomic<bool> gaveUp = false; // the test's own limit ran out: nothing abandoned the call

private:
    [[noreturn]] void hang()
    {
        // Counted before the wait, so a test can see that a call has arrived while it is still
        // blocked.
        ++calls;
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and also a call that comes after abandon(): it
        // finds the flag set and fails at once. The 20 seconds only keep a broken test from
        // hanging.
        if (!answer_.wait_for(lock, std::chrono::seconds(20), [this] { return abandoned_; }))
            gaveUp = true;
        throw SecretFailure(SecretFailure::Kind::unavailable, 2, QStringLiteral("No keyring service is running."));
    }

    std::mutex mutex_;
    std::condition_variable answer_;
    bool abandoned_ = false;
};

} // namespace

TEST(KeychainStore, ItemsAreKeptUnderTheAppsServiceAndAccount)
{
    FakeSecretStore secrets;
    KeychainStore keychain(secrets, QStringLiteral("com.tarnwick.mac"));
    EXPECT_FALSE(keychain.read(KeychainAccount::openAIKey, false));
    // Removing an item that does not exist is no error.
    keychain.remove(KeychainAccount::openAIKey);

    // The length is given because the first byte is zero; read as a C string, the array would be
    // empty. It stands for a key, which may hold any byte.
    const QByteArray raw("\0\x01\xfe", 3);
    keychain.write(KeychainAccount::historyKey, QByteArray("first"), false);
    keychain.write(KeychainAccount::historyKey, raw, false);
    // The second write replaced the first under the same name.
    EXPECT_EQ(secrets.items.size(), 1);
    EXPECT_EQ(secrets.items.value(QStringLiteral("com.tarnwick.mac/history-key")), raw);
    EXPECT_EQ(keychain.read(KeychainAccount::historyKey, false), raw);
    keychain.remove(KeychainAccount::historyKey);
    EXPECT_TRUE(secrets.items.isEmpty());

    EXPECT_EQ(KeychainStore::standardService().endsWith(QLatin1StringView(".development")), AppPaths::development());
}

TEST(KeychainStore, ALockedKeyringFailsWithTheKeyringsSentenceUnlessItMayPrompt)
{
    FakeSecretStore secrets;
    KeychainStore keychain(secrets, QStringLiteral("service"));
    secrets.items.insert(QStringLiteral("service/openai-key"), "sk");
    secrets.locked = true;
    try {
        keychain.read(KeychainAccount::openAIKey, false);
        FAIL() << "a locked keyring must not read as an absent item";
    } catch (const SecretFailure& failure) {
        EXPECT_EQ(failure.kind(), SecretFailure::Kind::locked);
        EXPECT_EQ(failure.sentence(), QStringLiteral("Keyring could not be read (1)."));
    }
    try {
        keychain.write(KeychainAccount::openAIKey, "new", false);
        FAIL();
    } catch (const SecretFailure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("Keyring could not save the item (1)."));
    }
    // The same locked keyring yields the item once prompting is allowed.
    EXPECT_EQ(keychain.read(KeychainAccount::openAIKey, true), QByteArray("sk"));

    secrets.unavailable = true;
    try {
        keychain.remove(KeychainAccount::openAIKey);
        FAIL();
    } catch (const SecretFailure& failure) {
        EXPECT_EQ(failure.kind(), SecretFailure::Kind::unavailable);
        EXPECT_EQ(failure.sentence(), QStringLiteral("The keyring is not available, so nothing was removed."));
    }
}

TEST(KeychainStore, RequestsRunOneAtATimeAwayFromTheCallingThread)
{
    FakeSecretStore secrets;
    KeychainStore keychain(secrets, QStringLiteral("service"));
    QThread* const caller = QThread::currentThread();
    std::atomic<int> running = 0;
    std::atomic<int> overlaps = 0;

    // The coroutine reaches its captures through this lambda, which therefore has to live until
    // the requests are done. The index is a parameter, so each coroutine holds its own.
    const auto request = [&](int index) -> Task<int> {
        co_return co_await keychain.perform([&, index] {
            // Counts both breaches in one number: work on the caller's thread, and work that
            // starts while another request is still running.
            if (QThread::currentThread() == caller || ++running > 1)
                ++overlaps;
            keychain.write(QString::number(index), QByteArray::number(index), false);
            --running;
            return index;
        });
    };
    std::vector<Task<int>> requests;
    for (int index = 0; index < 20; ++index)
        requests.push_back(request(index));
    const std::vector<int> results = runTask(allOf(std::move(requests)));
    EXPECT_EQ(results.size(), 20u);
    // The last result belongs to the last request, index 19.
    EXPECT_EQ(results.back(), 19);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(secrets.items.size(), 20);

    // An exception thrown inside the work has to cross back to the coroutine that awaits it. The
    // temporary lambda lives to the end of the whole expression, and runTask has finished by then.
    EXPECT_THROW(runTask([&]() -> Task<void> {
        co_await keychain.perform([] { throw SecretFailure(SecretFailure::Kind::failed, 3, QStringLiteral("x")); });
    }()),
        SecretFailure);
}

TEST(KeychainStore, EndingDoesNotWaitForAKeyringThatNeverAnswers)
{
    SilentSecretStore secrets;
    // The store comes in as a parameter, not a capture, so the pointer is kept in the coroutine
    // itself.
    const auto read = [](KeychainStore* keychain) -> Task<void> {
        co_await keychain->perform([keychain] { keychain->read(KeychainAccount::historyKey, false); });
    };
    Spawned<void> blocked;
    Spawned<void> queued;
    {
        KeychainStore keychain(secrets, QStringLiteral("service"));
        blocked = spawn(read(&keychain));
        queued = spawn(read(&keychain));
        // One call means the first request is blocked in the keyring and the second still waits
        // its turn. Leaving the scope then destroys the store in just that state.
        ASSERT_TRUE(runUntil([&] { return secrets.calls == 1; }));
    }
    EXPECT_FALSE(secrets.gaveUp);
    EXPECT_EQ(secrets.calls, 2); // the queued request ran, and failed at once
    // The work is over, but its results reach the coroutines through the event loop, which has to
    // run once more.
    ASSERT_TRUE(runUntil([&] { return blocked.isDone() && queued.isDone(); }));
    for (const Spawned<void>* request : {&blocked, &queued}) {
        try {
            request->result();
            ADD_FAILURE() << "an abandoned call must fail";
        } catch (const SecretFailure& failure) {
            // The keychain's own sentence replaces the one thrown by the keyring.
            EXPECT_EQ(
                failure.sentence(), QStringLiteral("The keyring is not available, so nothing could be read from it."));
        }
    }
}
