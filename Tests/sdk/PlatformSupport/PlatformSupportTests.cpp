/*
 * Tests the small helpers that the rest of the library leans on: Xet links, environment variables,
 * error texts, blocking on a task, shared loading and HTTP. The asynchronous tests drive their
 * tasks from the test's own thread, with runTask to wait for one result and runUntil to wait for a
 * condition. No outside network is needed, as the HTTP test talks to a loopback server.
 */
#include "PlatformSupport/BlockingValue.h"
#include "PlatformSupport/Environment.h"
#include "PlatformSupport/HTTPClient.h"
#include "PlatformSupport/LazyLoader.h"
#include "PlatformSupport/MessageError.h"
#include "PlatformSupport/XetPointer.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include "Support/Async/Channel.h"
#include "Support/Async/Clock.h"

#include <QThread>

#include <gtest/gtest.h>

namespace kvt {
namespace {

using zindle::testing::runTask;
using zindle::testing::runUntil;

const QString hash = QString(64, QLatin1Char('a'));

TEST(XetPointer, TakesTheAuthLinkOrDerivesTheReadTokenUrl)
{
    // The link holds three entries. The comma inside the first one's angle brackets must not split
    // it, the second matches although its name and value differ in case and are spaced and quoted,
    // and it wins over the third because it comes first.
    const QString resolve = QStringLiteral("https://h/owner/name/resolve/main/f.bin");
    const QString link = QStringLiteral("<https://x/a,b>; rel=\"other\", <https://cas/token>; REL = \"Xet-Auth\", "
                                        "<https://second>; rel=xet-auth");
    EXPECT_EQ(XetPointer::from(hash, link, resolve), (XetPointer{hash, QStringLiteral("https://cas/token")}));
    // A plain http link is not taken, so the address is derived from the resolve URL instead.
    EXPECT_EQ(XetPointer::from(hash, QStringLiteral("<http://plain>; rel=xet-auth"), resolve)->refreshURL,
        QStringLiteral("https://h/api/models/owner/name/xet-read-token/main"));
    // The two segments before "resolve" are the owner and the name; whatever precedes them stays
    // in front of "api/models".
    EXPECT_EQ(XetPointer::readTokenURL(QStringLiteral("https://h/prefix/owner/name/resolve/v1/f")),
        QStringLiteral("https://h/prefix/api/models/owner/name/xet-read-token/v1"));
    // No address can be derived with only one segment before "resolve", nor with an empty revision
    // after it.
    EXPECT_FALSE(XetPointer::readTokenURL(QStringLiteral("https://h/name/resolve/main/f")));
    EXPECT_FALSE(XetPointer::readTokenURL(QStringLiteral("https://h/o/n/resolve//f")));
    const QString upper = QString(64, QLatin1Char('F'));
    EXPECT_EQ(XetPointer::from(upper, std::nullopt, resolve)->fileID, upper);
    // A file ID is exactly 64 hex digits: these are one short, one too long, and one of the right
    // length that ends in "g".
    for (const QString& bad : {QString(63, QLatin1Char('a')), QString(65, QLatin1Char('a')),
             QString(63, QLatin1Char('a')) + QLatin1Char('g')}) {
        EXPECT_FALSE(XetPointer::from(bad, link, resolve));
    }
    EXPECT_FALSE(XetPointer::from(std::nullopt, link, resolve));
}

TEST(Environment, ReadsTheLiveEnvironment)
{
    qunsetenv("KVT_TEST_VARIABLE");
    EXPECT_FALSE(environmentVariable(QStringLiteral("KVT_TEST_VARIABLE")));
    qputenv("KVT_TEST_VARIABLE", "");
    // A variable set to nothing is still a value, unlike the unset one above, which gives none.
    EXPECT_EQ(environmentVariable(QStringLiteral("KVT_TEST_VARIABLE")), QString());
    // A lone 0xFF is not valid UTF-8, so it comes back as the replacement character and the "a"
    // before it is kept.
    qputenv("KVT_TEST_VARIABLE", "a\xff");
    EXPECT_EQ(environmentVariable(QStringLiteral("KVT_TEST_VARIABLE")), QStringLiteral("a\uFFFD"));
    qunsetenv("KVT_TEST_VARIABLE");
}

// Supplies message() alone, so the other two texts have to come from it; the dash shows that
// what() gives UTF-8.
class Refusal final : public MessageError
{
public:
    QString message() const override { return QStringLiteral("Nothing to do \u2014 yet."); }
};

TEST(MessageError, DescribesItselfByItsMessage)
{
    EXPECT_EQ(Refusal().errorDescription(), QStringLiteral("Nothing to do \u2014 yet."));
    EXPECT_STREQ(Refusal().what(), "Nothing to do \u2014 yet.");
}

TEST(BlockingValue, WaitsForWorkThatSuspendsOnAThreadOfItsOwn)
{
    QThread* caller = QThread::currentThread();
    // The caller is blocked meanwhile, so the sleeps can resume only if another thread runs them.
    // The thread is compared after both sleeps, which shows that the work stayed off the caller
    // once resumed.
    const auto [value, elsewhere] =
        blockingValue(QStringLiteral("in"), [caller](QString input) -> zindle::Task<std::pair<QString, bool>> {
            co_await zindle::sleepFor(std::chrono::milliseconds(1));
            co_await zindle::sleepFor(std::chrono::milliseconds(1));
            co_return std::pair{input + QStringLiteral("-out"), QThread::currentThread() != caller};
        });
    EXPECT_EQ(value, QStringLiteral("in-out"));
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(blockingValue([]() -> zindle::Task<int> { co_return 7; }), 7);
}

TEST(LazyLoader, SharesOneLoadAndItsRisingProgress)
{
    int runs = 0;
    std::function<void(double)> report;
    // The load waits on this channel, so it stays open until the test has joined a second caller
    // and sent its reports.
    zindle::Channel<bool> release;
    LazyLoader<int> loader([&](std::function<void(double)> progress) -> zindle::Task<int> {
        ++runs;
        report = progress;
        co_await release.receive();
        co_return 42;
    });
    std::vector<double> seen;
    auto watcher = zindle::spawn(loader.run([&](double fraction) { seen.push_back(fraction); }));
    auto other = zindle::spawn(loader.value());
    ASSERT_TRUE(runUntil([&] { return bool(report); }));
    // 0.4 falls back and the second 0.5 repeats, so neither reaches the watcher. The 0 and the 1.0
    // expected below are not reported here: the loader adds them.
    for (const double fraction : {0.2, 0.5, 0.4, 0.5, 0.6})
        report(fraction);
    // Let the reports reach the loader before the load ends.
    zindle::testing::runPending();
    release.send(true);
    ASSERT_TRUE(runUntil([&] { return watcher.isDone() && other.isDone(); }));
    EXPECT_EQ(other.result(), 42);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, (std::vector<double>{0, 0.2, 0.5, 0.6, 1.0}));
    // The value is kept, so asking again after the load does not start another run.
    EXPECT_EQ(runTask(loader.value()), 42);
    EXPECT_EQ(runs, 1);
}

TEST(LazyLoader, AFailedLoadIsForgottenAndOnlyByItsOwnWaiters)
{
    int runs = 0;
    LazyLoader<int> loader([&](std::function<void(double)>) -> zindle::Task<int> {
        // Only the first run throws, and the result is the run's number, so the values below tell
        // which run they came from.
        if (++runs == 1)
            throw std::runtime_error("first fails");
        co_return runs;
    });
    auto first = zindle::spawn(loader.value());
    auto second = zindle::spawn(loader.value());
    ASSERT_TRUE(runUntil([&] { return first.isDone() && second.isDone(); }));
    // Both callers joined run 1 and get its error. The next call starts run 2, and the one after
    // it takes the kept 2, where another run would give 3.
    EXPECT_THROW(first.result(), std::runtime_error);
    EXPECT_THROW(second.result(), std::runtime_error);
    EXPECT_EQ(runTask(loader.value()), 2);
    EXPECT_EQ(runTask(loader.value()), 2);
    EXPECT_EQ(runs, 2);
}

TEST(HTTPClient, ReturnsEveryStatusAndFindsHeadersByAsciiCase)
{
    zindle::testing::LoopbackServer server;
    server.route("POST", u"/echo", [](const zindle::testing::LoopbackRequest& request) {
        zindle::testing::LoopbackResponse response = zindle::testing::LoopbackResponse::text(
            "type=" + request.header("Content-Type") + " body=" + request.body, 500);
        return response;
    });
    const HTTPResponse response =
        runTask(httpPOST(server.url(u"/echo").toString(), QByteArray(), QStringLiteral("application/json")));
    // An error status is returned like any other, with its body and headers, and not thrown.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.text(), QStringLiteral("type=application/json body="));
    EXPECT_TRUE(response.header(QStringLiteral("content-type")));
    EXPECT_TRUE(response.header(QStringLiteral("CONTENT-TYPE")));
    EXPECT_FALSE(response.header(QStringLiteral("Content-Typ")));
    EXPECT_EQ(runTask(httpGET(server.url(u"/missing").toString())).status, 404);
    try {
        runTask(httpGET(QStringLiteral("not a url")));
        FAIL();
    } catch (const HTTPClientError& error) {
        EXPECT_EQ(error.kind(), HTTPClientError::Kind::invalidURL);
    }
    // The echo and the missing path were sent; the malformed address was refused before any
    // request.
    EXPECT_EQ(server.requests().size(), 2);
    const HTTPResponse accents{200, {{QStringLiteral("\u00c9"), QStringLiteral("x")}}, {}};
    // Only ASCII letters are matched without regard to case, so an accented capital does not match
    // its small letter.
    EXPECT_FALSE(accents.header(QStringLiteral("\u00e9")));
}

} // namespace
} // namespace kvt
