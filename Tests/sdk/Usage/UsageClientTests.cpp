/*
 * Exercises usage reporting from counting calls to the posted JSON. Most client tests go through
 * Meter, which replaces clock, store and network with plain members, so a test moves time by hand
 * and reads what was sent. Later tests cover the saved state's text form, identifiers and times,
 * the scope taken from an API key, and the encoded body. The last one posts to a loopback server
 * and has to wait for the background send before it looks at the results.
 */
#include "Usage/TelemetryDebug.h"
#include "Usage/UsageClient.h"
#include "Usage/UsageIdentity.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"

#include "Support/Text/Pattern.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <limits>

namespace kvt {
namespace {

constexpr qint64 hour = Usage::hourMs;
const QString scope = QStringLiteral("app");
const QString device = QStringLiteral("device-1");

// The clients' callbacks hold a pointer to this object, so it must outlive them and stay where it
// is. Calling client() again gives a fresh client on the same store and clock, much like a restart
// of the application.
struct Meter
{
    InMemoryStorage storage;
    qint64 now = 1'700'000'000'000;
    std::vector<IngestBody> sent;

    std::unique_ptr<UsageClient> client(qint64 window = Usage::dayMs, qint64 interval = hour)
    {
        ClientDeps deps;
        deps.deviceId = device;
        deps.appId = scope;
        deps.sdk = {QStringLiteral("Quomi"), QStringLiteral("3.1.0")};
        deps.windowMs = window;
        deps.emitIntervalMs = interval;
        deps.now = [this] { return now; };
        deps.loadState = [this] { return storage.loadState(scope, device); };
        deps.saveState = [this](const UsageState& state) { storage.saveState(scope, device, state); };
        deps.send = [this](const IngestBody& body, const SendOptions&) { sent.push_back(body); };
        return std::make_unique<UsageClient>(std::move(deps));
    }
    // Needs at least one sent body, since back() on an empty vector is undefined.
    std::optional<qint64> lastCount() const { return sent.back().events.at(0).callCount; }
    UsageState state() const { return storage.loadState(scope, device); }
};

TEST(UsageClient, ReportsCallsOncePerWindowAndCarriesTheRest)
{
    Meter meter;
    const qint64 t = meter.now;
    auto first = meter.client();
    first->start();
    for (int i = 0; i < 3; ++i)
        first->recordCall(1);
    // Zero and negative counts are ignored, so the total stays at 3.
    first->recordCall(0);
    first->recordCall(-4);
    first->flush({});
    ASSERT_EQ(meter.sent.size(), 1u);
    EXPECT_EQ(meter.sent[0].events[0].name, QStringLiteral("load"));
    EXPECT_EQ(meter.lastCount(), 3);
    // The saved state is the time of the last report and the calls not yet reported.
    EXPECT_EQ(meter.state(), (UsageState{t, 0}));

    // One hour is inside the 24-hour window, so the new client sends nothing and its two calls are
    // saved for later.
    meter.now = t + hour;
    auto second = meter.client();
    second->start();
    second->recordCall(1);
    second->recordCall(1);
    second->flush({});
    EXPECT_EQ(meter.sent.size(), 1u);
    EXPECT_EQ(meter.state(), (UsageState{t, 2}));

    // After 25 hours the window has passed: the 2 carried calls and 1 new one go out as 3.
    meter.now = t + 25 * hour;
    auto third = meter.client();
    third->start();
    third->recordCall(1);
    third->flush({});
    EXPECT_EQ(meter.lastCount(), 3);
}

TEST(UsageClient, SpacesReportsByTheIntervalUnlessABeacon)
{
    Meter meter;
    auto client = meter.client();
    client->start();
    client->flush({});
    EXPECT_FALSE(meter.lastCount()); // an event without calls goes out without a count
    // Ten minutes is less than the one-hour interval, so the flush only saves the call.
    meter.now += 10 * 60'000;
    client->recordCall(1);
    client->flush({});
    EXPECT_EQ(meter.sent.size(), 1u);
    EXPECT_EQ(meter.state().carryCallCount, 1);
    // Now 61 minutes have passed since the first report, and the carried call goes out with the
    // new one.
    meter.now += 51 * 60'000;
    client->recordCall(1);
    client->flush({});
    ASSERT_EQ(meter.sent.size(), 2u);
    EXPECT_EQ(meter.lastCount(), 2);
    // The clock has not moved since the last report, yet suspend() sends at once and does not wait
    // for the interval.
    client->recordCall(1);
    client->suspend();
    EXPECT_EQ(meter.sent.size(), 3u);
}

TEST(UsageClient, SaturatesAtTheLimitsOfAnEditedStore)
{
    Meter meter;
    // The store holds the lowest time and the highest count. Adding 5 calls to that count must
    // stop at the maximum and not wrap to a negative number.
    meter.storage.set(Usage::stateKey(scope, device),
        QStringLiteral("%1,%2").arg(std::numeric_limits<qint64>::min()).arg(std::numeric_limits<qint64>::max()));
    auto client = meter.client();
    client->start(); // now - min overflows: saturated, the window has passed
    client->recordCall(5);
    client->flush({});
    EXPECT_EQ(meter.lastCount(), std::numeric_limits<qint64>::max());
}

// Neither start() nor flush() is called: load() sends by itself.
TEST(UsageClient, LoadSendsAtOnceWithItsContext)
{
    Meter meter;
    auto client = meter.client();
    client->load(std::map<QString, QString>{{QStringLiteral("source"), QStringLiteral("demo")}});
    ASSERT_EQ(meter.sent.size(), 1u);
    EXPECT_EQ(meter.sent[0].events[0].context->at(QStringLiteral("source")), QStringLiteral("demo"));
}

TEST(UsageStorage, ReadsSavedStatesStrictly)
{
    InMemoryStorage storage;
    const auto load = [&](const char* text) {
        storage.set(Usage::stateKey(scope, device), QLatin1String(text));
        return storage.loadState(scope, device);
    };
    // A sign is allowed, but spaces, a missing or extra field and a number beyond 64 bits make the
    // whole text invalid, and the default state comes back.
    EXPECT_EQ(load("+5,-3"), (UsageState{5, -3}));
    for (const char* bad : {"5", "1,2,3", ",2", "1, 2", " 1,2", "1,99999999999999999999"})
        EXPECT_EQ(load(bad), UsageState{}) << bad;
    storage.saveState(scope, device, {42, 0});
    EXPECT_EQ(storage.get(Usage::stateKey(scope, device)), QStringLiteral("42,0"));

    // An empty stored identifier counts as none: a new one of 36 characters is made, saved and
    // returned again on the next call.
    storage.set(QStringLiteral("ai.kelvatra.usage.deviceId"), QString());
    const QString made = storage.persistentDeviceId();
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(storage.persistentDeviceId(), made);
}

TEST(UsageIdentity, TimesAndIdentifiers)
{
    using namespace UsageIdentity;
    EXPECT_EQ(iso8601(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // One millisecond before the epoch has to round down to the previous second, giving .999 and
    // not a negative fraction. The later values cover a leap day in a century year and the step to
    // a five-digit year.
    EXPECT_EQ(iso8601(-1), QStringLiteral("1969-12-31T23:59:59.999Z"));
    EXPECT_EQ(iso8601(951782400000), QStringLiteral("2000-02-29T00:00:00.000Z"));
    EXPECT_EQ(iso8601(253402300799999), QStringLiteral("9999-12-31T23:59:59.999Z"));
    EXPECT_EQ(iso8601(253402300800000), QStringLiteral("10000-01-01T00:00:00.000Z"));
    const zindle::Pattern uuid(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    // The identifiers are random, so several are drawn; the pattern fixes the version digit 4 and
    // a variant digit of 8, 9, a or b.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(uuid.matchesWhole(generateUUID()));
    // An empty variable counts as not set. The environment belongs to the whole process, so the
    // variable is removed again for the tests that follow.
    qputenv("KVT_APP_ID", "");
    EXPECT_FALSE(hostProvidedAppId());
    qputenv("KVT_APP_ID", "com.example");
    EXPECT_EQ(hostProvidedAppId(), QStringLiteral("com.example"));
    qunsetenv("KVT_APP_ID");
    EXPECT_FALSE(hostProvidedAppId());
}

TEST(UsageClient, AnApiKeyScopesTheStoreByItsDigestAndTravelsOnlyInTheBody)
{
    auto storage = std::make_shared<InMemoryStorage>();
    auto client = Usage::makeClient(
        {.key = QStringLiteral("secret-key"), .sdk = {}, .deviceId = QStringLiteral("d"), .storage = storage});
    client->start();
    EXPECT_EQ(client->deps().key, QStringLiteral("secret-key"));
    // Nothing is stored under the raw key; the state key is built from the SHA-256 digest in hex
    // instead.
    EXPECT_FALSE(storage->get(Usage::stateKey(QStringLiteral("secret-key"), QStringLiteral("d"))));
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash("secret-key", QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(storage->get(Usage::stateKey(digest, QStringLiteral("d"))));
    // The web platform gets no spacing between reports, while the default is one hour.
    EXPECT_EQ(
        Usage::makeClient({.sdk = {}, .platform = QStringLiteral("web"), .storage = storage})->deps().emitIntervalMs,
        0);
    EXPECT_EQ(Usage::makeClient({.sdk = {}, .storage = storage})->deps().emitIntervalMs, hour);
}

TEST(Ingest, EncodesCompactSortedBodiesWithoutAbsentMembers)
{
    IngestBody body{QStringLiteral("server"), std::nullopt, AppInfo{QStringLiteral("a/b")},
        {QStringLiteral("kelvatra-core"), QStringLiteral("0.1.0")}, QStringLiteral("2025-01-01T00:00:00.123Z"),
        {IngestEvent{QStringLiteral("load"), QStringLiteral("d"), 3, std::nullopt,
            std::map<QString, QString>{
                {QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}}}}};
    // Members are sorted by name at each level, the slash is escaped, and the absent key leaves no
    // "key" member behind, not even a null.
    EXPECT_EQ(Usage::buildBody(body),
        QStringLiteral(R"({"app":{"id":"a\/b"},"events":[{"callCount":3,"context":{"a":"1","b":"2"},"deviceId":"d",)"
                       R"("name":"load"}],"platform":"server","sdk":{"name":"kelvatra-core","version":"0.1.0"},)"
                       R"("sentAt":"2025-01-01T00:00:00.123Z"})"));
}

TEST(Ingest, PostsInTheBackgroundAndTelemetryDebugWaitsForIt)
{
    zindle::testing::LoopbackServer server;
    server.route("POST", u"/api/v1/ingest",
        [](const zindle::testing::LoopbackRequest&) { return zindle::testing::LoopbackResponse::text("nope", 500); });
    // Setting the variable is enough to turn debugging on, even with an empty value, unlike
    // KVT_APP_ID above.
    qputenv("KVT_HTTP_DEBUG", "");
    EXPECT_TRUE(Usage::telemetryDebugEnabled());
    const SendFunction send = Usage::makeSend(server.url(u"/api/v1/ingest").toString());
    IngestBody body{QStringLiteral("server"), QStringLiteral("k"), std::nullopt, {}, QStringLiteral("t"),
        {IngestEvent{QStringLiteral("load"), QStringLiteral("d")}}};
    ::testing::internal::CaptureStdout();
    send(body, {});
    // The post runs in the background, so without this wait the capture could end before the
    // response line is printed and the request count could still be 0.
    zindle::testing::runTask(TelemetryDebug::shared().flushAndWait());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    qunsetenv("KVT_HTTP_DEBUG");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), QByteArray("application/json"));
    // The key reaches the server in full; only the printed copy hides it.
    EXPECT_TRUE(server.requests()[0].body.contains(R"("key":"k")"));
    EXPECT_NE(printed.find("[usage] POST "), std::string::npos);
    EXPECT_EQ(printed.find(R"("key":"k")"), std::string::npos); // masked in what is printed
    EXPECT_NE(printed.find("[usage] response: 500 nope"), std::string::npos);
}

} // namespace
} // namespace kvt
