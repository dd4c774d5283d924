/*
 * Exercises SecretServiceStore against the keyring that serves the session bus: a round trip of
 * raw bytes, calls abandoned while the keyring's process is stopped, and calls on a locked
 * collection. The tests share that one keyring, and the last leaves it locked, so their order
 * matters. The helpers speak to the bus directly, which keeps what they set and check independent
 * of the store.
 */
#include "Linux/Secrets/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QUuid>

#include <csignal>
#include <future>
#include <latch>

#include <gtest/gtest.h>

using namespace zindle;

namespace {

const QString service = QStringLiteral("com.tarnwick.mac.test");

// A prompter counts as shown while either name has an owner on the bus, so the answer holds for
// the moment of the call only.
bool promptShown()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus->isServiceRegistered(QStringLiteral("org.gnome.keyring.SystemPrompter")) ||
        bus->isServiceRegistered(QStringLiteral("org.gnome.keyring.PrivatePrompter"));
}

// Locks the default collection as any client of the Secret Service may, without going through the store.
void lockDefaultCollection()
{
    // The assertions below need a void function; a failed one leaves this helper, and the calling
    // test goes on.
    QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusReply<QDBusObjectPath> collection = secrets.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    ASSERT_TRUE(collection.isValid()) << collection.error().message().toStdString();
    const QDBusMessage locked =
        secrets.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
}

} // namespace

TEST(SecretServiceStore, StoresReadsReplacesAndRemovesRawBytes)
{
    SecretServiceStore store;
    // A fresh account for each run, so nothing left by an earlier one can answer the first read.
    const QString account = QStringLiteral("history-key-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(store.read(service, account, false));
    store.remove(service, account);

    QByteArray key(32, '\0');
    // The bytes run 255, 248, 241 down to 38. The first 19 are above 127 and 255 never occurs in
    // UTF-8, so a store that passed them through text would not give them back equal.
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(255 - i * 7);
    store.write(service, account, QByteArray("first"), false);
    // The same service and account again: the read must give this value, not "first".
    store.write(service, account, key, false);
    EXPECT_EQ(store.read(service, account, false), key);
    EXPECT_FALSE(store.read(service + QStringLiteral(".other"), account, false));

    store.remove(service, account);
    EXPECT_FALSE(store.read(service, account, false));
    // Nothing is left to remove by now, and that must not throw.
    store.remove(service, account);
}

// A keyring that holds its bus name but never answers (here: stopped). The end of the process abandons the store's
// calls, and the call in progress, whether it already waits for an answer or is about to ask, ends at once, as does
// every later one.
TEST(SecretServiceStore, AbandonedCallsEndAtOnceWhenTheKeyringNeverAnswers)
{
    // The bus daemon answers this itself, with the process that owns the name; the reply is an
    // error when nobody does.
    const QDBusReply<uint> owner =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_TRUE(owner.isValid()) << owner.error().message().toStdString();
    const pid_t keyring = pid_t(owner.value());
    ASSERT_EQ(::kill(keyring, SIGSTOP), 0);
    // Runs on every way out, a failed assertion included; a keyring left stopped would leave the
    // next test without answers.
    const auto resume = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });

    SecretServiceStore store;
    std::latch calling(1);
    std::future<std::optional<QByteArray>> read = std::async(std::launch::async, [&] {
        // Counted down before the read, so abandon() may come on either side of its request, while
        // the thread's own start stays out of the measured time.
        calling.count_down();
        return store.read(service, QStringLiteral("openai-key"), false);
    });
    calling.wait();
    QElapsedTimer elapsed;
    elapsed.start();
    store.abandon();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    try {
        // get() throws again here what the read threw on its own thread.
        read.get();
        ADD_FAILURE() << "an abandoned call must fail";
    } catch (const SecretFailure& failure) {
        EXPECT_EQ(failure.kind(), SecretFailure::Kind::unavailable);
    }
    // The keyring is still stopped, so these two can end soon only if the store stays abandoned.
    EXPECT_THROW(store.write(service, QStringLiteral("openai-key"), QByteArray("sk"), false), SecretFailure);
    EXPECT_THROW(store.remove(service, QStringLiteral("openai-key")), SecretFailure);
    EXPECT_LT(elapsed.elapsed(), 5000);
}

// Last: the keyring cannot be unlocked again without its password prompt.
TEST(SecretServiceStore, ALockedKeyringFailsAtOnceWithoutADialog)
{
    SecretServiceStore store;
    store.write(service, QStringLiteral("openai-key"), QByteArray("sk-test"), false);
    lockDefaultCollection();

    QElapsedTimer elapsed;
    elapsed.start();
    // One account exists and the other does not, yet both must fail alike: an empty result for
    // either would pass a locked keyring off as one without the item.
    for (const QString& account : {QStringLiteral("openai-key"), QStringLiteral("never-written")}) {
        try {
            store.read(service, account, false);
            ADD_FAILURE() << "a locked keyring must not read as an item or as no item: " << account.toStdString();
        } catch (const SecretFailure& failure) {
            EXPECT_EQ(failure.kind(), SecretFailure::Kind::locked);
            EXPECT_EQ(failure.code(), 1);
        }
    }
    try {
        store.write(service, QStringLiteral("openai-key"), QByteArray("other"), false);
        ADD_FAILURE() << "a locked keyring must refuse a write that may not prompt";
    } catch (const SecretFailure& failure) {
        EXPECT_EQ(failure.kind(), SecretFailure::Kind::locked);
    }
    EXPECT_LT(elapsed.elapsed(), 5000);
    // Checked after both reads and the write, so a prompter that any of them brought up and left
    // running is noticed.
    EXPECT_FALSE(promptShown());
}
